#!/usr/bin/env python3
"""What a file the simulator wrote holds, read as strictly as a viewer would.

  output_info.py complete FILE    exit 0 when FILE is a whole PNG, GIF or trace
                                  (one that ends in its own end), else 1
  output_info.py frames GIF       the number of frames of a whole GIF
  output_info.py same GIF PNG     exit 0 when the GIF's first frame shows the
                                  PNG at half size (every second pixel of
                                  every second row, as the recording takes
                                  them), within the rounding of its palette
"""
import struct
import sys
import zlib


class Cut(Exception):
    pass


def gif_frames(data):
    """The frames of a whole GIF, each (left, top, width, height, code size,
    compressed image data), and its global colour table."""
    if data[:6] not in (b'GIF87a', b'GIF89a') or len(data) < 13:
        raise Cut('no GIF header')
    flags = data[10]
    pos = 13
    palette = b''
    if flags & 0x80:
        palette = data[pos:pos + (3 << ((flags & 7) + 1))]
        pos += len(palette)

    def sub_blocks(pos):
        out = b''
        while True:
            if pos >= len(data):
                raise Cut('data blocks cut short')
            n = data[pos]
            pos += 1
            if n == 0:
                return pos, out
            if pos + n > len(data):
                raise Cut('data block cut short')
            out += data[pos:pos + n]
            pos += n

    frames = []
    while True:
        if pos >= len(data):
            raise Cut('no trailer')
        kind = data[pos]
        if kind == 0x3B:
            if pos + 1 != len(data):
                raise Cut('bytes after the trailer')
            return frames, palette
        if kind == 0x21:
            pos, _ = sub_blocks(pos + 2)
        elif kind == 0x2C:
            if pos + 10 > len(data):
                raise Cut('image descriptor cut short')
            place = struct.unpack('<4H', data[pos + 1:pos + 9])
            local = data[pos + 9]
            pos += 10
            if local & 0x80:
                pos += 3 << ((local & 7) + 1)
            if pos >= len(data):
                raise Cut('image cut short')
            code_size = data[pos]
            pos, image = sub_blocks(pos + 1)
            frames.append(place + (code_size, image))
        else:
            raise Cut('unknown block 0x%02x' % kind)


def lzw_decode(code_size, data, count):
    """The first `count` colour indices of GIF image data."""
    clear, end = 1 << code_size, (1 << code_size) + 1
    table, size, prev, out = [], code_size + 1, None, bytearray()
    bits, nbits, pos = 0, 0, 0
    while len(out) < count:
        while nbits < size:
            if pos >= len(data):
                raise Cut('image data cut short')
            bits |= data[pos] << nbits
            nbits += 8
            pos += 1
        code = bits & ((1 << size) - 1)
        bits >>= size
        nbits -= size
        if code == clear:
            table = [bytes([i]) for i in range(clear)] + [b'', b'']
            size, prev = code_size + 1, None
            continue
        if code == end or not table:
            raise Cut('image data ends early')
        if code < len(table):
            entry = table[code]
        elif code == len(table) and prev is not None:
            entry = prev + prev[:1]
        else:
            raise Cut('bad code in image data')
        if prev is not None and len(table) < 4096:
            table.append(prev + entry[:1])
            if len(table) == 1 << size and size < 12:
                size += 1
        out += entry
        prev = entry
    return out[:count]


def png_complete(data):
    """The image data of a whole PNG."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise Cut('no PNG signature')
    pos, idat = 8, b''
    while pos < len(data):
        if pos + 12 > len(data):
            raise Cut('chunk cut short')
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        if pos + 12 + n > len(data):
            raise Cut('chunk cut short')
        body = data[pos + 8:pos + 8 + n]
        if zlib.crc32(kind + body) != struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])[0]:
            raise Cut('bad chunk checksum')
        if kind == b'IDAT':
            idat += body
        pos += 12 + n
        if kind == b'IEND':
            if pos != len(data):
                raise Cut('bytes after IEND')
            return zlib.decompress(idat)
    raise Cut('no IEND')


def png_rows(data):
    """Width, height and RGB rows of a whole 8-bit RGB PNG, unfiltered."""
    raw = png_complete(data)
    width, height, depth, colour = struct.unpack('>IIBB', data[16:26])
    if depth != 8 or colour != 2:
        raise Cut('not an 8-bit RGB PNG')
    stride = 1 + 3 * width
    if len(raw) != stride * height or any(raw[y * stride] for y in range(height)):
        raise Cut('rows of another size, or filtered')
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def trace_complete(data):
    lines = data.split(b'\n')
    if lines[-1] != b'' or len(lines) < 2 or b'"op":"exit"' not in lines[-2]:
        raise Cut('no exit record at the end')


def same_picture(gif, png):
    """Why the GIF's first frame does not show the PNG at half size, or None."""
    frames, palette = gif_frames(gif)
    width, height, rows = png_rows(png)
    if not frames:
        return 'no frames'
    left, top, w, h, code_size, image = frames[0]
    if (left, top, w, h) != (0, 0, width // 2, height // 2):
        return 'first frame at %d,%d %dx%d for a %dx%d PNG' % (left, top, w, h, width, height)
    indices = lzw_decode(code_size, image, w * h)
    # The palette is a 6x6x6 cube and greys: no colour is more than half a
    # step of the cube (25.5) away on any channel.
    for y in range(h):
        row = rows[2 * y]
        for x in range(w):
            i = indices[y * w + x]
            for c in range(3):
                if 3 * i + c >= len(palette) or abs(palette[3 * i + c] - row[6 * x + c]) > 26:
                    return 'frame pixel %d,%d is not PNG pixel %d,%d' % (x, y, 2 * x, 2 * y)
    return None


def main():
    arguments = {'complete': 1, 'frames': 1, 'same': 2}
    if len(sys.argv) < 2 or len(sys.argv) != 2 + arguments.get(sys.argv[1], -9):
        sys.exit(__doc__)
    data = open(sys.argv[2], 'rb').read()
    try:
        if sys.argv[1] == 'frames':
            print(len(gif_frames(data)[0]))
        elif sys.argv[1] == 'same':
            why = same_picture(data, open(sys.argv[3], 'rb').read())
            if why:
                raise Cut(why)
        elif data[:3] == b'GIF':
            gif_frames(data)
        elif data[:4] == b'\x89PNG':
            png_complete(data)
        else:
            trace_complete(data)
    except (Cut, zlib.error) as e:
        print('%s: %s' % (sys.argv[2], e), file=sys.stderr)
        sys.exit(1)


main()

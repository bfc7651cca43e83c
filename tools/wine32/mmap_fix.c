// Preloaded into 32-bit programs that run under qemu user-mode emulation.
//
// qemu 7.2 treats MAP_FIXED_NOREPLACE as a plain address hint: when the range
// is taken it maps the memory somewhere else instead of failing with EEXIST.
// Wine's 32-bit loader reserves its address space with that flag and, fed
// mappings at the wrong addresses, spends a minute in tens of thousands of
// mmap/munmap calls before giving up. This library gives mmap and mmap64 the
// kernel's meaning back for that flag: ask for the address as a hint, and
// when the mapping lands elsewhere, undo it and fail with EEXIST.
//
// Built freestanding (gcc -m32 -ffreestanding -nostdlib -shared), so no
// 32-bit C library needs to be installed to build it; syscall() and
// __errno_location() are bound to the program's own C library at load time.

typedef unsigned int size_t32;

#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void*)-1)
#define EEXIST 17
#define EINVAL 22
#define SYS_munmap 91
#define SYS_mmap2 192
#define PAGE_SHIFT 12

extern long syscall(long number, ...);
extern int* __errno_location(void);

static void* map_pages(void* addr, size_t32 len, int prot, int flags, int fd,
                       unsigned long long offset) {
  if (offset & ((1u << PAGE_SHIFT) - 1)) {
    *__errno_location() = EINVAL;
    return MAP_FAILED;
  }
  unsigned long pages = (unsigned long)(offset >> PAGE_SHIFT);
  if (!(flags & MAP_FIXED_NOREPLACE))
    return (void*)syscall(SYS_mmap2, addr, len, prot, flags, fd, pages);

  void* got = (void*)syscall(SYS_mmap2, addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, pages);
  if (got == MAP_FAILED || got == addr) return got;
  syscall(SYS_munmap, got, len);
  *__errno_location() = EEXIST;
  return MAP_FAILED;
}

__attribute__((visibility("default"))) void* mmap(void* addr, size_t32 len, int prot, int flags,
                                                  int fd, long offset) {
  return map_pages(addr, len, prot, flags, fd, (unsigned long long)(unsigned long)offset);
}

__attribute__((visibility("default"))) void* mmap64(void* addr, size_t32 len, int prot, int flags,
                                                    int fd, long long offset) {
  return map_pages(addr, len, prot, flags, fd, (unsigned long long)offset);
}

// corvelin-assets: draws the program's built-in pictures and icon and writes
// them into a folder: picture_a.gif, picture_b.gif, corvelin.ico, and the icon's
// images as PNGs for desktop menus (icons/corvelin-16.png, -32, -48). The output
// depends on nothing but this code, so every run gives the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "assets/generator/artwork.h"

namespace {

// False with `error` set when the file cannot be written.
bool WriteFile(const std::filesystem::path& path, const corvelin::assetgen::Bytes& bytes,
               std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  std::printf("%s: %zu bytes\n", path.string().c_str(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::string error;
  try {
    const std::filesystem::path dir(argv[1]);
    std::error_code made;
    std::filesystem::create_directories(dir / "icons", made);
    if (made) {
      error = "cannot make " + (dir / "icons").string() + ": " + made.message();
    } else if (WriteFile(dir / "picture_a.gif", corvelin::assetgen::MakePictureA(), &error) &&
               WriteFile(dir / "picture_b.gif", corvelin::assetgen::MakePictureB(), &error) &&
               WriteFile(dir / "corvelin.ico", corvelin::assetgen::MakeIcon(), &error)) {
      for (const int size : {16, 32, 48}) {
        if (!WriteFile(dir / "icons" / ("corvelin-" + std::to_string(size) + ".png"),
                       corvelin::assetgen::MakeIconPng(size), &error)) {
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    // The GIF encoder still reports its failures by throwing.
    error = e.what();
  }
  if (!error.empty()) {
    std::fprintf(stderr, "corvelin-assets: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

#include "assets/assets.h"

#include "assets/embedded.h"

namespace corvelin::assets {

namespace {

std::string_view View(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string_view PictureA() {
  return View(embedded::picture_a_gif, embedded::picture_a_gif_size);
}
std::string_view PictureB() {
  return View(embedded::picture_b_gif, embedded::picture_b_gif_size);
}
std::string_view ProgramIcon() {
#ifdef __EMSCRIPTEN__
  // A page's window has no icon of its own: the page shows this file as its
  // favicon, next to it, so the program need not carry it.
  return {};
#else
  return View(embedded::corvelin_ico, embedded::corvelin_ico_size);
#endif
}

}  // namespace corvelin::assets

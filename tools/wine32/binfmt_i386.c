// The interpreter that binfmt_misc starts for 32-bit x86 programs where the
// kernel cannot run them. Registered with the flags P (the kernel passes the
// program's path, then its original argv[0]) and F (the kernel opens this file
// when it is registered), it runs
//
//   qemu-i386-static -E LD_PRELOAD=<mmap fix> -0 <argv0> <program> <args...>
//
// so that every 32-bit program, whoever starts it, gets the mmap fix. The
// preload path holds the dynamic loader's $LIB token: a 64-bit program that
// inherits LD_PRELOAD finds an empty library of the same name in its own
// library folder and stays quiet.
#include <stdio.h>
#include <unistd.h>

#ifndef QEMU_I386
#define QEMU_I386 "/usr/bin/qemu-i386-static"
#endif
#ifndef PRELOAD_DIR
#error "PRELOAD_DIR names the folder that holds $LIB/libcorvelin-mmap.so"
#endif

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "binfmt-i386: started without a program (argc %d)\n", argc);
    return 126;
  }
  // argv: [this interpreter, program path, original argv[0], arguments...]
  char* args[argc + 6];
  int n = 0;
  args[n++] = (char*)QEMU_I386;
  args[n++] = (char*)"-E";
  args[n++] = (char*)"LD_PRELOAD=" PRELOAD_DIR "/$LIB/libcorvelin-mmap.so";
  args[n++] = (char*)"-0";
  args[n++] = argv[2];
  args[n++] = argv[1];
  for (int i = 3; i < argc; ++i) args[n++] = argv[i];
  args[n] = NULL;
  execv(QEMU_I386, args);
  perror("binfmt-i386: " QEMU_I386);
  return 127;
}

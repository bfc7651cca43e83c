// The smallest 32-bit x86 Linux program: it exits with code 0. Whether it runs
// tells whether this machine runs 32-bit code, natively or through a
// registered emulator, without guessing from the kernel's name or version.
__attribute__((noreturn, used)) void _start(void) {
  __asm__ volatile(
      "movl $1, %eax\n\t"  // exit
      "xorl %ebx, %ebx\n\t"
      "int $0x80");
  __builtin_unreachable();
}

/* A known-answers program that dies of a trap after its first line, as one
 * whose library's stack protector or control-flow check fired would: wine
 * ends some such programs with status 0, so cmake/KnownAnswers.cmake must
 * refuse the library by the missing closing line. */
#include <stdio.h>

int main(void) {
    printf("ok: the number 42\n");
    fflush(stdout);
    __builtin_trap();
}

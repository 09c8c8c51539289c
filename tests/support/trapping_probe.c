/* A known-answers program that stops after its first line: by a trap, as
 * one whose library's stack protector or control-flow check fired would, or
 * built with TEA_PROBE_QUITS by a plain exit with status 0, as wine ends some
 * programs killed by a trap. cmake/KnownAnswers.cmake must refuse the
 * library either way, by the missing closing line where the status says
 * nothing. */
#include <stdio.h>

int main(void) {
    printf("ok: the number 42\n");
    fflush(stdout);
#ifdef TEA_PROBE_QUITS
    return 0;
#else
    __builtin_trap();
#endif
}

/* With examples/round_trip.c, the program of a fortified MinGW build: with
 * -D_FORTIFY_SOURCE=2 and the stack protector, this copy into a local array
 * becomes __strcpy_chk, which only libssp has, so the program links libssp
 * after the static library and, with -static, takes in libssp's ssp.o with
 * its own __stack_chk_guard and __stack_chk_fail. It runs before main and
 * prints nothing, so the program prints what round_trip.c prints. */
#include <string.h>

/* The compiler cannot see through a volatile pointer, so it cannot prove the
 * copy fits and keeps the checked call. */
static const char *volatile source = "sZl2jWFwgEI=";
static volatile char copied;

__attribute__((constructor)) static void copy_into_a_local_array(void) {
    char line[64];
    strcpy(line, (const char *)source);
    copied = line[0];
}

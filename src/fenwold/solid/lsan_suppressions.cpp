// Compiled into every program that uses fenwold_solid, in AddressSanitizer
// builds only: the leak checker looks for this function in the program
// itself.
//
// When the tetrahedral generator fails on a bad boundary, it leaves
// without freeing the work arrays its boundary recovery allocated (a few
// kilobytes per failure, in the library's own code). This ignores leaks
// allocated from within libtet, and nothing else.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libtet.so\n";
}

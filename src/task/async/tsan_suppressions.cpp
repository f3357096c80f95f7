// Compiled into every program that uses the task layer, in ThreadSanitizer
// builds only: the sanitizer looks for this function in the program itself.
//
// oneTBB's library is not instrumented, so its internal synchronisation is
// invisible, while the standard functions it calls (memcmp, operator delete)
// are still watched; as its worker threads start and end with a short-lived
// process, that raises reports on oneTBB's own data. This ignores what those
// calls made from within libtbb touch, and nothing else. Races in code that
// runs as a task are still reported (see pool.cpp).

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libtbb.so\n";
}

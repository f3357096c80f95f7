// The generator reports a failure by calling terminatetetgen(mesh, code),
// which the library build defines as "free the mesh's memory, then throw
// the code". The mesh is a local object of tetrahedralize(), whose
// destructor frees the same memory again while the exception unwinds: the
// process crashes on the double free. The library calls terminatetetgen
// through its procedure linkage table, so the definition below, found
// before the library's own one, replaces it: it only throws, and the
// unwinding destructor frees the memory once.
//
// The library also calls the C library's __assert_fail through that table
// for its failed assertions; the definition below replaces it the same
// way, so that inside a generator call they throw like terminatetetgen.
//
// This file must not include the generator's header, whose inline
// definition this one replaces, nor the C library's assertion header,
// which declares __assert_fail unable to throw.

#include <fenwold/solid/internal/generator_assertions.hpp>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

class tetgenmesh;

void terminatetetgen( tetgenmesh* /*mesh*/, int code );

void terminatetetgen( tetgenmesh* /*mesh*/, int code )
{
    throw code;
}

namespace
{
    thread_local int generator_calls = 0;

    // The generator's code for an internal error.
    constexpr int INTERNAL_ERROR = 2;

    using AssertFail = void ( * )(
        const char*, const char*, unsigned int, const char* );
} // namespace

namespace morvel::detail
{
    GeneratorCallScope::GeneratorCallScope()
    {
        generator_calls++;
    }

    GeneratorCallScope::~GeneratorCallScope()
    {
        generator_calls--;
    }
} // namespace morvel::detail

extern "C" [[noreturn]] void __assert_fail( const char* assertion,
    const char* file, unsigned int line, const char* function );

extern "C" void __assert_fail( const char* assertion, const char* file,
    unsigned int line, const char* function )
{
    if( generator_calls > 0 )
    {
        throw INTERNAL_ERROR;
    }
    // Outside the generator, the C library's own report and abort.
    const auto next =
        reinterpret_cast< AssertFail >( dlsym( RTLD_NEXT, "__assert_fail" ) );
    if( next != nullptr )
    {
        next( assertion, file, line, function );
    }
    std::fprintf( stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line,
        function, assertion );
    std::abort();
}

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
// for its failed assertions. A definition of that name would only replace
// it where this library comes before the C library in the process's search
// order, which the program's link line decides (a program linking only the
// BRep driver has the C library first). So the first generator call points
// the library's own table entry at a handler that, inside a generator call,
// throws like terminatetetgen and otherwise goes on to the C library's.
//
// This file must not include the generator's header, whose inline
// definition this one replaces, nor the C library's assertion header,
// which declares __assert_fail unable to throw.

#include <fenwold/solid/internal/generator_assertions.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

class tetgenmesh;
class tetgenbehavior;
class tetgenio;

// The generator's entry point, only to find the library it lives in.
void tetrahedralize( tetgenbehavior* behavior, tetgenio* in, tetgenio* out,
    tetgenio* added, tetgenio* background );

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

    [[noreturn]] void generator_assert_fail( const char* assertion,
        const char* file, unsigned int line, const char* function )
    {
        if( generator_calls > 0 )
        {
            throw INTERNAL_ERROR;
        }
        // Outside the generator, the C library's own report and abort.
        const auto library = reinterpret_cast< AssertFail >(
            dlsym( RTLD_DEFAULT, "__assert_fail" ) );
        if( library != nullptr )
        {
            library( assertion, file, line, function );
        }
        std::fprintf( stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line,
            function, assertion );
        std::abort();
    }

    struct RelroSearch
    {
        ElfW( Addr ) base;
        std::uintptr_t begin{ 0 };
        std::uintptr_t end{ 0 };
    };

    // The read-only-after-relocation range of the object loaded at
    // search->base, if it has one.
    int find_relro( dl_phdr_info* info, std::size_t /*size*/, void* data )
    {
        auto* search = static_cast< RelroSearch* >( data );
        if( info->dlpi_addr != search->base )
        {
            return 0;
        }
        for( ElfW( Half ) h = 0; h < info->dlpi_phnum; h++ )
        {
            const auto& header = info->dlpi_phdr[h];
            if( header.p_type == PT_GNU_RELRO )
            {
                search->begin = info->dlpi_addr + header.p_vaddr;
                search->end = search->begin + header.p_memsz;
            }
        }
        return 1;
    }

    struct JumpTable
    {
        const ElfW( Rela ) * relocations{ nullptr };
        std::size_t nb_relocations{ 0 };
        const ElfW( Sym ) * symbols{ nullptr };
        const char* names{ nullptr };
    };

    // The dynamic section holds addresses relocated by the loader on most
    // targets and file offsets on some: an address below the load base is
    // an offset.
    JumpTable jump_table( const link_map& object )
    {
        const auto address = [&object]( ElfW( Addr ) value ) {
            return value < object.l_addr ? value + object.l_addr : value;
        };
        JumpTable table;
        bool rela{ false };
        for( const auto* entry = object.l_ld; entry->d_tag != DT_NULL; entry++ )
        {
            switch( entry->d_tag )
            {
            case DT_JMPREL:
                table.relocations = reinterpret_cast< const ElfW( Rela )* >(
                    address( entry->d_un.d_ptr ) );
                break;
            case DT_PLTRELSZ:
                table.nb_relocations =
                    entry->d_un.d_val / sizeof( ElfW( Rela ) );
                break;
            case DT_PLTREL:
                rela = entry->d_un.d_val == DT_RELA;
                break;
            case DT_SYMTAB:
                table.symbols = reinterpret_cast< const ElfW( Sym )* >(
                    address( entry->d_un.d_ptr ) );
                break;
            case DT_STRTAB:
                table.names = reinterpret_cast< const char* >(
                    address( entry->d_un.d_ptr ) );
                break;
            default:
                break;
            }
        }
        if( !rela || table.symbols == nullptr || table.names == nullptr )
        {
            table.nb_relocations = 0;
        }
        return table;
    }

    // Points the generator library's table entry for __assert_fail at
    // generator_assert_fail. Leaves everything as it was where the library
    // or the entry cannot be found or the page cannot be written.
    void redirect_generator_assertions()
    {
        Dl_info info;
        link_map* object{ nullptr };
        if( dladdr1( reinterpret_cast< void* >( &tetrahedralize ), &info,
                reinterpret_cast< void** >( &object ), RTLD_DL_LINKMAP )
                == 0
            || object == nullptr )
        {
            return;
        }
        const auto table = jump_table( *object );
        for( std::size_t r = 0; r < table.nb_relocations; r++ )
        {
            const auto& relocation = table.relocations[r];
            const auto& symbol =
                table.symbols[ELF64_R_SYM( relocation.r_info )];
            if( std::strcmp( table.names + symbol.st_name, "__assert_fail" )
                != 0 )
            {
                continue;
            }
            const auto slot = object->l_addr + relocation.r_offset;
            const auto page_size =
                static_cast< std::uintptr_t >( sysconf( _SC_PAGESIZE ) );
            auto* page = reinterpret_cast< void* >( slot & ~( page_size - 1 ) );
            if( mprotect( page, page_size, PROT_READ | PROT_WRITE ) != 0 )
            {
                return;
            }
            *reinterpret_cast< AssertFail* >( slot ) = &generator_assert_fail;
            RelroSearch relro{ object->l_addr };
            dl_iterate_phdr( &find_relro, &relro );
            if( slot >= relro.begin && slot < relro.end )
            {
                mprotect( page, page_size, PROT_READ );
            }
            return;
        }
    }
} // namespace

namespace morvel::detail
{
    GeneratorCallScope::GeneratorCallScope()
    {
        static const bool redirected = [] {
            redirect_generator_assertions();
            return true;
        }();
        static_cast< void >( redirected );
        generator_calls++;
    }

    GeneratorCallScope::~GeneratorCallScope()
    {
        generator_calls--;
    }
} // namespace morvel::detail

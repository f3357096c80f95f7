/*
 * Tests the process-wide Singleton registry keyed by type_info and the Library initialisation
 * built on it. It covers lookup, replacement and removal, and reuse or replacement of a registered
 * object. It also covers rollback when construction throws, retry after a failing do_initialize,
 * and rejection of self-dependency. Finally it checks nested initialisation order and a single run
 * under concurrent calls. Helper libraries record their runs in static state that each test resets
 * before use.
 */
#include <lumbra/basic/library.hpp>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    namespace
    {
        // The registry lives as long as the process: each test starts by
        // unregistering the library types it uses.
        template < typename... Libraries >
        void unregister()
        {
            ( Singleton::set_instance( typeid( Libraries ), nullptr ), ... );
        }

        // The tag makes each instantiation a distinct type, so each test gets its own registry key
        // and its own nb_runs counter.
        template < int tag >
        class CountingLibrary : public Library
        {
        public:
            // Atomic because do_initialize may run on any of the concurrent test's threads.
            static inline std::atomic< int > nb_runs{ 0 };

        protected:
            void do_initialize() override
            {
                nb_runs++;
                // Leaves other threads time to reach call_initialize while
                // this one runs.
                for( int i = 0; i < 1000; i++ )
                {
                    std::this_thread::yield();
                }
            }
        };

        // A Singleton that is not a Library. It counts live instances, so tests can see when the
        // registry destroys what it held.
        class Other : public Singleton
        {
        public:
            static inline int nb_alive{ 0 };
            Other()
            {
                nb_alive++;
            }
            ~Other() override
            {
                nb_alive--;
            }
        };

        // Throws on its first do_initialize and succeeds on later ones.
        class FlakyLibrary : public Library
        {
        public:
            static inline int nb_runs{ 0 };

        protected:
            void do_initialize() override
            {
                if( ++nb_runs == 1 )
                {
                    throw std::runtime_error{ "first run fails" };
                }
            }
        };

        // Asks for its own initialisation from inside do_initialize, which call_initialize must
        // reject with an exception instead of waiting on itself.
        class SelfDependentLibrary : public Library
        {
        protected:
            void do_initialize() override
            {
                find_or_create_library< SelfDependentLibrary >()
                    .call_initialize( "SelfDependent" );
            }
        };

        // Construction always throws, so find_or_create_library has no instance to register.
        class UnbuildableLibrary : public Library
        {
        public:
            UnbuildableLibrary()
            {
                throw std::runtime_error{ "cannot build" };
            }

        protected:
            void do_initialize() override {}
        };

        // Shared log appended to by LowerLibrary and UpperLibrary, which shows whose do_initialize
        // finished first.
        std::vector< std::string > initialization_order;

        class LowerLibrary : public Library
        {
        protected:
            void do_initialize() override
            {
                initialization_order.emplace_back( "Lower" );
            }
        };

        class UpperLibrary : public Library
        {
        public:
            static void initialize()
            {
                find_or_create_library< UpperLibrary >().call_initialize(
                    "Upper" );
            }

        protected:
            void do_initialize() override
            {
                // Lower is initialised inside Upper's do_initialize, before Upper logs itself, so
                // the expected order is Lower then Upper.
                find_or_create_library< LowerLibrary >().call_initialize(
                    "Lower" );
                initialization_order.emplace_back( "Upper" );
            }
        };
    } // namespace

    TEST( Singleton, RegistrationIsFoundReplacedAndRemoved )
    {
        struct Key
        {
        };
        // Key is local and never registered, so the lookup starts empty.
        EXPECT_EQ( Singleton::instance( typeid( Key ) ), nullptr );

        auto first = std::make_unique< Other >();
        const auto* first_address = first.get();
        Singleton::set_instance( typeid( Key ), std::move( first ) );
        EXPECT_EQ( Singleton::instance( typeid( Key ) ), first_address );

        // Replacing the entry destroys the first Other: two were built and only one is left alive.
        Singleton::set_instance( typeid( Key ), std::make_unique< Other >() );
        EXPECT_EQ( Other::nb_alive, 1 );
        EXPECT_NE( Singleton::instance( typeid( Key ) ), nullptr );

        // Setting nullptr removes the entry and destroys the object it held.
        Singleton::set_instance( typeid( Key ), nullptr );
        EXPECT_EQ( Singleton::instance( typeid( Key ) ), nullptr );
        EXPECT_EQ( Other::nb_alive, 0 );
    }

    TEST( Library, InitialisesOnce )
    {
        using Lib = CountingLibrary< 0 >;
        unregister< Lib >();
        Lib::nb_runs = 0;
        auto& library = find_or_create_library< Lib >();
        EXPECT_FALSE( library.is_initialized() );
        library.call_initialize( "Counting" );
        // A fresh lookup must neither build a new library nor run do_initialize again.
        find_or_create_library< Lib >().call_initialize( "Counting" );
        EXPECT_EQ( &find_or_create_library< Lib >(), &library );
        EXPECT_TRUE( library.is_initialized() );
        EXPECT_EQ( Lib::nb_runs, 1 );
    }

    TEST( Library, FindOrCreateReusesRegisteredLibrary )
    {
        using Lib = CountingLibrary< 1 >;
        unregister< Lib >();
        Lib::nb_runs = 0;
        auto registered = std::make_unique< Lib >();
        const auto* address = registered.get();
        Singleton::set_instance( typeid( Lib ), std::move( registered ) );
        // The object already registered under Lib's type is returned instead of a new one, and
        // registering it did not initialise it, so nb_runs stays 0.
        EXPECT_EQ( &find_or_create_library< Lib >(), address );
        EXPECT_EQ( Lib::nb_runs, 0 );
    }

    TEST( Library, FindOrCreateReplacesObjectOfAnotherType )
    {
        using Lib = CountingLibrary< 2 >;
        // An Other under Lib's key has the wrong type: find_or_create_library replaces it with a
        // Lib, destroying the Other.
        Singleton::set_instance( typeid( Lib ), std::make_unique< Other >() );
        auto& library = find_or_create_library< Lib >();
        EXPECT_EQ( Singleton::instance( typeid( Lib ) ), &library );
        EXPECT_EQ( Other::nb_alive, 0 );
    }

    TEST( Library, FailedConstructionRegistersNothing )
    {
        EXPECT_THROW( find_or_create_library< UnbuildableLibrary >(),
            std::runtime_error );
        EXPECT_EQ(
            Singleton::instance( typeid( UnbuildableLibrary ) ), nullptr );
    }

    TEST( Library, FailedInitialisationIsRetried )
    {
        unregister< FlakyLibrary >();
        FlakyLibrary::nb_runs = 0;
        auto& library = find_or_create_library< FlakyLibrary >();
        // After the throw the library stays uninitialised, so the second call runs do_initialize
        // again and the third does not, giving two runs.
        EXPECT_THROW( library.call_initialize( "Flaky" ), std::runtime_error );
        EXPECT_FALSE( library.is_initialized() );
        library.call_initialize( "Flaky" );
        EXPECT_TRUE( library.is_initialized() );
        library.call_initialize( "Flaky" );
        EXPECT_EQ( FlakyLibrary::nb_runs, 2 );
    }

    TEST( Library, SelfDependencyFailsInsteadOfHanging )
    {
        auto& library = find_or_create_library< SelfDependentLibrary >();
        try
        {
            library.call_initialize( "SelfDependent" );
            ADD_FAILURE() << "no exception";
        }
        catch( const LumbraException& error )
        {
            // The message names the library by the string passed to call_initialize.
            EXPECT_EQ( std::string{ error.what() },
                "[Library::call_initialize] Library SelfDependent depends on "
                "itself" );
        }
        EXPECT_FALSE( library.is_initialized() );
    }

    TEST( Library, DependenciesAreInitialisedFirst )
    {
        unregister< LowerLibrary, UpperLibrary >();
        initialization_order.clear();
        UpperLibrary::initialize();
        // The second call finds both libraries initialised and appends nothing.
        UpperLibrary::initialize();
        EXPECT_EQ( initialization_order,
            ( std::vector< std::string >{ "Lower", "Upper" } ) );
        EXPECT_TRUE(
            find_or_create_library< LowerLibrary >().is_initialized() );
    }

    TEST( Library, ConcurrentInitialisationRunsOnce )
    {
        using Lib = CountingLibrary< 3 >;
        unregister< Lib >();
        Lib::nb_runs = 0;
        constexpr int nb_threads = 8;
        std::vector< const Library* > seen( nb_threads, nullptr );
        std::vector< char > initialized_after_call( nb_threads, 0 );
        // The latch holds each thread until all eight have arrived, so their lookups and
        // initialisations overlap.
        std::latch start{ nb_threads };
        {
            // The jthreads join when this block ends, before any result is read.
            std::vector< std::jthread > threads;
            for( int t = 0; t < nb_threads; t++ )
            {
                threads.emplace_back( [&, t] {
                    start.arrive_and_wait();
                    auto& library = find_or_create_library< Lib >();
                    library.call_initialize( "Concurrent" );
                    seen[t] = &library;
                    // Stored as char rather than bool: std::vector<bool> packs bits, so writes
                    // from different threads would share storage.
                    initialized_after_call[t] = library.is_initialized();
                } );
            }
        }
        // Although do_initialize yields to let others arrive, it runs once, and every thread sees
        // the same initialised library.
        EXPECT_EQ( Lib::nb_runs, 1 );
        for( int t = 0; t < nb_threads; t++ )
        {
            EXPECT_EQ( seen[t], seen.front() );
            EXPECT_TRUE( initialized_after_call[t] );
        }
    }
} // namespace morvel

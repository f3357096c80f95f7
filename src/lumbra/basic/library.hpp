#pragma once
// Library objects: one per shared library of the process, held in the
// Singleton registry under its own type, initialised once.
//
// A library class derives from Library, implements do_initialize() (which
// initialises the libraries it depends on, through find_or_create_library
// and call_initialize) and offers
//     static void initialize()
//     {
//         find_or_create_library< MyLibrary >().call_initialize( "MyLibrary" );
//     }
// find_or_create_library needs to construct the class: give it a public
// default constructor or befriend find_or_create_library< MyLibrary >.
//
// Dependencies between libraries must not form a cycle: a library whose
// initialisation, in the same thread, asks for its own initialisation fails
// with LumbraException; a cycle spread over two threads is not detected.

#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include <lumbra/basic/singleton.hpp>

namespace morvel
{
    class Library : public Singleton
    {
    public:
        ~Library() override;

        /// Runs do_initialize() unless it already completed for this object.
        /// Concurrent callers wait for the one that runs it. When
        /// do_initialize() throws, the exception propagates and the library
        /// stays uninitialised, so a later call runs it again.
        void call_initialize( std::string_view name );

        [[nodiscard]] bool is_initialized() const;

    protected:
        Library();

        virtual void do_initialize() = 0;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    namespace detail
    {
        /// Serialises find_or_create_library, so that two threads asking for
        /// the same library get the same object.
        std::recursive_mutex& library_creation_mutex();
    } // namespace detail

    /// The library object registered under L, created and registered when
    /// there is none or the registered object is not an L.
    template < typename L >
    L& find_or_create_library()
    {
        static_assert( std::is_base_of_v< Library, L > );
        const std::lock_guard< std::recursive_mutex > lock{
            detail::library_creation_mutex()
        };
        if( auto* found =
                dynamic_cast< L* >( Singleton::instance( typeid( L ) ) ) )
        {
            return *found;
        }
        std::unique_ptr< L > created{ new L };
        auto& library = *created;
        Singleton::set_instance( typeid( L ), std::move( created ) );
        return library;
    }
} // namespace morvel

#pragma once
// A process-wide registry of objects keyed by type. The registry lives in
// lumbra_basic, so every shared library of the process sees the same one.
//
// Registration and look-up are thread-safe. Replacing an entry destroys the
// object registered before, so pointers to it must not be kept across a
// replacement. Registered objects live until they are replaced or the
// process ends.

#include <memory>
#include <typeinfo>

namespace morvel
{
    class Singleton
    {
    public:
        virtual ~Singleton();

        Singleton( const Singleton& ) = delete;
        Singleton& operator=( const Singleton& ) = delete;

        /// The object registered under type, nullptr when there is none.
        [[nodiscard]] static Singleton* instance( const std::type_info& type );

        /// Registers instance under type, replacing (and destroying) any
        /// object registered there before. A null instance removes the entry.
        static void set_instance(
            const std::type_info& type, std::unique_ptr< Singleton > instance );

    protected:
        Singleton();
    };
} // namespace morvel

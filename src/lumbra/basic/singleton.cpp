/*
 * Implements the Singleton registry: one function-local map, guarded by a mutex, from a type's
 * std::type_index to the object that owns that slot. instance() looks a type up and returns a
 * non-owning pointer or null. set_instance() installs or replaces the object, or removes it when
 * given null. Any displaced object is destroyed after the lock is released.
 */
#include <lumbra/basic/singleton.hpp>

#include <mutex>
#include <typeindex>

#include <absl/container/flat_hash_map.h>

namespace
{
    using Entries = absl::flat_hash_map< std::type_index,
        std::unique_ptr< morvel::Singleton > >;

    class Registry
    {
    public:
        ~Registry()
        {
            // Destroy the objects outside the lock and after the map is
            // emptied: a destructor may still look the registry up.
            Entries entries;
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                entries.swap( entries_ );
            }
        }

        morvel::Singleton* find( const std::type_info& type )
        {
            const std::lock_guard< std::mutex > lock{ mutex_ };
            const auto found = entries_.find( std::type_index{ type } );
            // The object stays owned by the registry, and this call does not keep it alive: a
            // later set_instance for the same type destroys it.
            return found == entries_.end() ? nullptr : found->second.get();
        }

        void replace( const std::type_info& type,
            std::unique_ptr< morvel::Singleton > instance )
        {
            std::unique_ptr< morvel::Singleton > previous;
            {
                const std::lock_guard< std::mutex > lock{ mutex_ };
                const std::type_index key{ type };
                // A null instance means removal. It is never stored, so find never returns a slot
                // holding null.
                if( instance )
                {
                    // operator[] creates an empty slot for a new type, so previous then stays null
                    // and nothing is destroyed.
                    auto& slot = entries_[key];
                    previous = std::move( slot );
                    slot = std::move( instance );
                }
                else if( const auto found = entries_.find( key );
                         found != entries_.end() )
                {
                    previous = std::move( found->second );
                    entries_.erase( found );
                }
            }
            // previous is destroyed here, outside the lock, for the same
            // reason as in the destructor.
        }

    private:
        std::mutex mutex_;
        Entries entries_;
    };

    Registry& registry()
    {
        static Registry registry;
        return registry;
    }
} // namespace

namespace morvel
{
    Singleton::Singleton() = default;

    Singleton::~Singleton() = default;

    Singleton* Singleton::instance( const std::type_info& type )
    {
        return registry().find( type );
    }

    void Singleton::set_instance(
        const std::type_info& type, std::unique_ptr< Singleton > instance )
    {
        registry().replace( type, std::move( instance ) );
    }
} // namespace morvel

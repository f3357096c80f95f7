/*
 * Keeps the named attributes of a set of elements in a hash map behind a private Impl, together
 * with the element count and the largest count ever reserved, and serialises every manager call on
 * one mutex. Calls that edit all values check their element indices against the count under that
 * lock before the loop that forwards the same call to each attribute. Calls that change the
 * element count update Impl's count after forwarding it, so new attributes start at the count the
 * others have.
 */
#include <lumbra/mesh/attribute_manager.hpp>

#include <algorithm>
#include <mutex>

#include <absl/container/flat_hash_map.h>

#include <lumbra/mesh/internal/element_storage.hpp>

namespace morvel
{
    namespace detail
    {
        // Builds the out-of-range message from the offending element and the element count it was
        // checked against.
        void throw_attribute_index_error( index_t element, index_t nb_elements )
        {
            throw lumbra_exception( "[VariableAttribute] Element ", element,
                " out of range (", nb_elements, " elements)" );
        }
    } // namespace detail

    struct AttributeManager::Impl
    {
        // Keyed by std::string: Abseil's own string_view does not take ours.
        absl::flat_hash_map< std::string, std::shared_ptr< AttributeBase > >
            attributes;
        // Count that new attributes are created with and that element indices are checked against.
        index_t nb_elements{ 0 };
        // Largest value ever passed to reserve: it only grows, and each attribute created later
        // reserves it when it exceeds nb_elements.
        index_t reserved{ 0 };
        // Mutable so that the const readers can lock it too.
        mutable std::mutex mutex;
    };

    AttributeManager::AttributeManager() : impl_( std::make_unique< Impl >() )
    {
    }

    AttributeManager::~AttributeManager() = default;

    std::shared_ptr< AttributeBase > AttributeManager::find_or_register(
        std::string_view name,
        const std::function< std::shared_ptr< AttributeBase >( index_t ) >&
            create,
        const std::function< bool( const AttributeBase& ) >& has_type )
    {
        // The lock is held while `create` and `has_type` run, so neither may call back into this
        // manager: std::mutex is not recursive and the call would deadlock.
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        // A new attribute is sized to the current count and given the same room as the attributes
        // that were present when reserve was called.
        const auto make = [&] {
            auto attribute = create( impl_->nb_elements );
            if( impl_->reserved > impl_->nb_elements )
            {
                attribute->reserve( impl_->reserved );
            }
            return attribute;
        };
        const std::string key{ name };
        const auto found = impl_->attributes.find( key );
        if( found != impl_->attributes.end() )
        {
            if( has_type( *found->second ) )
            {
                return found->second;
            }
            // Handles are only given out under this lock, so a count of one
            // means that no one can still read or write the old values.
            if( found->second.use_count() > 1 )
            {
                throw lumbra_exception(
                    "[AttributeManager::find_or_create_attribute] Do not "
                    "instantiate an attribute if an instantiated attribute "
                    "of the same name with different storage already "
                    "exists." );
            }
            // The map held the only handle, so overwriting it destroys the old values; the new
            // attribute takes over the name.
            found->second = make();
            return found->second;
        }
        auto attribute = make();
        // The key is absent here, since find failed and the lock has been held since.
        impl_->attributes.emplace( key, attribute );
        return attribute;
    }

    std::shared_ptr< AttributeBase > AttributeManager::find_existing(
        std::string_view name ) const
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        // Returns a non-const handle; find_attribute narrows it to the value type and makes it
        // read only.
        const auto found = impl_->attributes.find( std::string{ name } );
        if( found == impl_->attributes.end() )
        {
            throw lumbra_exception( "[AttributeManager::find_attribute] "
                                    "Attribute ",
                name, " does not exist" );
        }
        return found->second;
    }

    bool AttributeManager::attribute_exists( std::string_view name ) const
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        return impl_->attributes.contains( std::string{ name } );
    }

    void AttributeManager::delete_attribute( std::string_view name )
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        impl_->attributes.erase( std::string{ name } );
    }

    std::vector< std::string > AttributeManager::attribute_names() const
    {
        std::vector< std::string > names;
        {
            std::lock_guard< std::mutex > lock{ impl_->mutex };
            // Names are copied under the lock and sorted after it is released, because the hash
            // map's iteration order is unspecified.
            names.reserve( impl_->attributes.size() );
            for( const auto& [name, attribute] : impl_->attributes )
            {
                names.push_back( name );
            }
        }
        std::sort( names.begin(), names.end() );
        return names;
    }

    index_t AttributeManager::nb_elements() const
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        return impl_->nb_elements;
    }

    void AttributeManager::resize( index_t nb_elements )
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        for( auto& [name, attribute] : impl_->attributes )
        {
            attribute->resize( nb_elements );
        }
        impl_->nb_elements = nb_elements;
    }

    void AttributeManager::reserve( index_t nb_elements )
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        // Recorded so that attributes created later get the same room as the present ones.
        impl_->reserved = std::max( impl_->reserved, nb_elements );
        for( auto& [name, attribute] : impl_->attributes )
        {
            attribute->reserve( nb_elements );
        }
    }

    void AttributeManager::assign_value( index_t from, index_t to )
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        constexpr auto where = "AttributeManager::assign_value";
        // Both indices are checked before the loop, so a bad index is caught before any
        // attribute's value changes.
        detail::check_index( from, impl_->nb_elements, where, "element" );
        detail::check_index( to, impl_->nb_elements, where, "element" );
        for( auto& [name, attribute] : impl_->attributes )
        {
            attribute->assign_value( from, to );
        }
    }

    void AttributeManager::interpolate_value( index_t to,
        std::span< const index_t > from, std::span< const double > weights )
    {
        // The size check needs no shared state, so it runs before taking the lock.
        if( from.size() != weights.size() )
        {
            throw lumbra_exception( "[AttributeManager::interpolate_value] ",
                from.size(), " elements given with ", weights.size(),
                " weights" );
        }
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        constexpr auto where = "AttributeManager::interpolate_value";
        detail::check_index( to, impl_->nb_elements, where, "element" );
        // Every source is checked before the loop, so no attribute is written when any index is
        // out of range.
        for( const auto element : from )
        {
            detail::check_index(
                element, impl_->nb_elements, where, "element" );
        }
        for( auto& [name, attribute] : impl_->attributes )
        {
            attribute->interpolate_value( to, from, weights );
        }
    }

    void AttributeManager::permute_elements(
        std::span< const index_t > old2new )
    {
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        if( old2new.size() != impl_->nb_elements )
        {
            throw lumbra_exception( "[AttributeManager::permute_elements] ",
                old2new.size(), " entries given for ", impl_->nb_elements,
                " elements" );
        }
        // Counts the kept entries. For old2new {2, NO_ID, 0, 1}, new_size is 3; the targets 2, 0
        // and 1 are each below 3 and reached once, so the mapping is accepted.
        const auto new_size = static_cast< index_t >(
            std::count_if( old2new.begin(), old2new.end(),
                []( index_t target ) { return target != NO_ID; } ) );
        // With new_size kept entries, each below new_size and none repeated, every slot
        // 0..new_size-1 is hit exactly once. For {0, 0, NO_ID}, new_size is 2 and the second 0 is
        // already reached, so the call throws.
        std::vector< bool > reached( new_size, false );
        for( const auto target : old2new )
        {
            if( target == NO_ID )
            {
                continue;
            }
            if( target >= new_size || reached[target] )
            {
                throw lumbra_exception( "[AttributeManager::permute_elements] "
                                        "The mapping does not send the kept "
                                        "elements one-to-one onto 0..",
                    new_size - 1 );
            }
            reached[target] = true;
        }
        // Validation has finished before this loop, so a rejected mapping leaves every attribute
        // and the count unchanged.
        for( auto& [name, attribute] : impl_->attributes )
        {
            attribute->permute( old2new, new_size );
        }
        impl_->nb_elements = new_size;
    }

    void AttributeManager::copy( const AttributeManager& other )
    {
        // Copying onto itself would replace every attribute by a clone and cut the handles already
        // given off from the manager; returning leaves them attached.
        if( &other == this )
        {
            return;
        }
        // Clones are made under the other manager's lock alone and installed under this one's; the
        // two locks are never held together, so two managers copying from each other at the same
        // time cannot deadlock.
        absl::flat_hash_map< std::string, std::shared_ptr< AttributeBase > >
            copies;
        index_t nb_elements;
        {
            std::lock_guard< std::mutex > lock{ other.impl_->mutex };
            for( const auto& [name, attribute] : other.impl_->attributes )
            {
                copies.emplace( name, attribute->clone() );
            }
            nb_elements = other.impl_->nb_elements;
        }
        std::lock_guard< std::mutex > lock{ impl_->mutex };
        // The previous attributes leave the map; handles still held to them keep their values but
        // no longer follow this manager's elements.
        impl_->attributes = std::move( copies );
        impl_->nb_elements = nb_elements;
    }
} // namespace morvel

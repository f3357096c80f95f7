#pragma once
// Named attributes over a set of elements (the vertices, edges, polygons or
// polyhedra of a mesh, or the cells of a grid).
//
// The manager knows how many elements there are; every attribute it holds
// has one value per element. Its own calls (creating, finding, deleting
// attributes, changing the number of elements, the edits of all values)
// may come from several threads: each takes the manager's lock. Values read
// or written through a handle are not guarded by it: a handle must not be
// used while the number of elements changes.
//
// Handles are std::shared_ptr: they outlive the manager and delete_attribute,
// keeping their values but no longer following the elements.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/mesh/attribute_properties.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace morvel
{
    class AttributeManager
    {
    public:
        AttributeManager();
        ~AttributeManager();
        AttributeManager( const AttributeManager& ) = delete;
        AttributeManager& operator=( const AttributeManager& ) = delete;

        /// The attribute called `name` when it exists with storage A and
        /// value type T (its values and properties are kept, the given
        /// default and properties are ignored); otherwise a new one giving
        /// every element `default_value`. An attribute of that name with
        /// another storage or value type is replaced by the new one when
        /// nobody else holds a handle to it; while a handle is held, it
        /// stays and the call fails with LumbraException
        /// "[AttributeManager::find_or_create_attribute] Do not instantiate
        /// an attribute if an instantiated attribute of the same name with
        /// different storage already exists."
        template < template < typename > class Attribute, typename T >
        std::shared_ptr< Attribute< T > > find_or_create_attribute(
            std::string_view name, T default_value,
            AttributeProperties properties = {} )
        {
            return std::static_pointer_cast< Attribute< T > >( find_or_register(
                name,
                [&]( index_t size ) {
                    return std::shared_ptr< AttributeBase >{
                        std::make_shared< Attribute< T > >(
                            std::move( default_value ), properties, size )
                    };
                },
                []( const AttributeBase& existing ) {
                    return dynamic_cast< const Attribute< T >* >( &existing )
                           != nullptr;
                } ) );
        }

        /// The existing attribute of that name and value type, read only;
        /// LumbraException when it is absent or of another type.
        template < typename T >
        [[nodiscard]] std::shared_ptr< const VariableAttribute< T > >
        find_attribute( std::string_view name ) const
        {
            auto typed = std::dynamic_pointer_cast< VariableAttribute< T > >(
                find_existing( name ) );
            if( !typed )
            {
                throw lumbra_exception(
                    "[AttributeManager::find_attribute] Attribute ", name,
                    " has another type" );
            }
            return typed;
        }

        [[nodiscard]] bool attribute_exists( std::string_view name ) const;

        /// Forgets the attribute; nothing happens when there is none. Handles
        /// already given keep their values.
        void delete_attribute( std::string_view name );

        /// Sorted names.
        [[nodiscard]] std::vector< std::string > attribute_names() const;

        [[nodiscard]] index_t nb_elements() const;

        /// Grows or shrinks every attribute; new elements get each default.
        void resize( index_t nb_elements );

        /// Room for `nb_elements` elements in every attribute, present and
        /// created later, so that growing up to that count moves no value.
        /// Never shrinks; the element count is unchanged.
        void reserve( index_t nb_elements );

        /// `to` takes the value of `from` in every assignable attribute, as
        /// for the pieces of a split element.
        void assign_value( index_t from, index_t to );

        /// `to` takes sum(weights[i] * value(from[i])) in every interpolable
        /// attribute of a floating type. Spans of different sizes fail with
        /// LumbraException.
        void interpolate_value( index_t to, std::span< const index_t > from,
            std::span< const double > weights );

        /// Moves the value of element e to old2new[e] in every attribute and
        /// drops the elements mapped to NO_ID. The mapping must have one
        /// entry per element and send the kept elements one-to-one onto
        /// 0..k-1 (k kept elements); otherwise LumbraException and nothing
        /// changes.
        void permute_elements( std::span< const index_t > old2new );

        /// Replaces every attribute and the element count by copies of
        /// `other`'s.
        void copy( const AttributeManager& other );

    private:
        /// The attribute of that name when `has_type` accepts it, otherwise
        /// the one `create` makes (see find_or_create_attribute).
        [[nodiscard]] std::shared_ptr< AttributeBase > find_or_register(
            std::string_view name,
            const std::function< std::shared_ptr< AttributeBase >( index_t ) >&
                create,
            const std::function< bool( const AttributeBase& ) >& has_type );

        [[nodiscard]] std::shared_ptr< AttributeBase > find_existing(
            std::string_view name ) const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel

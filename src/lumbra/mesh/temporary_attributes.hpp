#pragma once
// A guard for the attributes a helper object uses for its own length: each
// attribute it finds or creates is deleted by name when the guard ends, in
// creation order, also when the object that holds it is only partly built
// (declare the guard before the attribute handles).
//
// It deletes by name: an attribute of that name that existed before is
// deleted too. One thread uses a guard and edits its meshes at a time.

#include <memory>
#include <string_view>
#include <utility>

#include <absl/container/inlined_vector.h>

#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace morvel
{
    class TemporaryAttributes
    {
    public:
        TemporaryAttributes() = default;
        ~TemporaryAttributes()
        {
            for( const auto& [manager, name] : created_ )
            {
                manager->delete_attribute( name );
            }
        }
        TemporaryAttributes( const TemporaryAttributes& ) = delete;
        TemporaryAttributes& operator=( const TemporaryAttributes& ) = delete;

        /// The manager and `name` must outlive this object.
        template < typename T >
        std::shared_ptr< VariableAttribute< T > > find_or_create(
            AttributeManager& manager, std::string_view name, T default_value,
            AttributeProperties properties = {} )
        {
            auto attribute =
                manager.find_or_create_attribute< VariableAttribute, T >(
                    name, std::move( default_value ), properties );
            created_.emplace_back( &manager, name );
            return attribute;
        }

    private:
        absl::InlinedVector< std::pair< AttributeManager*, std::string_view >,
            4 >
            created_;
    };
} // namespace morvel

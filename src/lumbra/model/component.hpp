#pragma once
// What every component of a model has whatever its mesh: its uuid and its
// type name, together its ComponentID.
//
// Components are created, owned and destroyed by their model, through the
// model builders; they are never copied.

#include <memory>

#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/component_type.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    template < index_t dimension >
    class Component
    {
    public:
        static constexpr index_t dim = dimension;

        virtual ~Component();
        Component( const Component& ) = delete;
        Component& operator=( const Component& ) = delete;

        [[nodiscard]] const uuid& id() const;

        /// "Corner", "Line", "Surface" or "Block".
        [[nodiscard]] const ComponentType& component_type() const;

        [[nodiscard]] const ComponentID& component_id() const;

    protected:
        Component( ComponentType type, const uuid& id );

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using Component2D = Component< 2 >;
    using Component3D = Component< 3 >;
} // namespace morvel

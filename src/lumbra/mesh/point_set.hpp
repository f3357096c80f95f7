#pragma once
// A set of points: vertices with coordinates and vertex attributes, no
// elements. Built through PointSetBuilder.
//
// Vertex indices given to queries must be below nb_vertices().

#include <memory>

#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/mesh/vertex_set.hpp>

namespace morvel
{
    template < index_t dimension >
    class PointSetBuilder;

    template < index_t dimension >
    class PointSet : public VertexSet
    {
        friend class PointSetBuilder< dimension >;

    public:
        PointSet();
        ~PointSet() override;

        [[nodiscard]] static std::unique_ptr< PointSet > create();
        /// A deep copy, attributes included.
        [[nodiscard]] std::unique_ptr< PointSet > clone() const;

        [[nodiscard]] index_t nb_vertices() const override;
        [[nodiscard]] AttributeManager&
        vertex_attribute_manager() const override;
        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const;
        /// Empty for a mesh without vertices.
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };

    using PointSet2D = PointSet< 2 >;
    using PointSet3D = PointSet< 3 >;
} // namespace morvel

/*
 * Holds references to one mesh and its builder in a private Impl and forwards each edit to the
 * free surface-edit functions with them: reads go through the mesh, writes through the builder.
 * collapse_edge records its merge in the VertexSetModifier base, and clean() clears those merges
 * once the mesh is renumbered.
 */
#include <calvex/modifier_surface/triangulated_surface_modifier.hpp>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    template < index_t dimension >
    struct TriangulatedSurfaceModifier< dimension >::Impl
    {
        const TriangulatedSurface< dimension >& mesh;
        SurfaceMeshBuilder< dimension >& builder;
    };

    template < index_t dimension >
    TriangulatedSurfaceModifier< dimension >::TriangulatedSurfaceModifier(
        const TriangulatedSurface< dimension >& mesh,
        SurfaceMeshBuilder< dimension >& builder )
        : impl_( std::make_unique< Impl >( Impl{ mesh, builder } ) )
    {
    }

    template < index_t dimension >
    TriangulatedSurfaceModifier< dimension >::~TriangulatedSurfaceModifier() =
        default;

    template < index_t dimension >
    bool TriangulatedSurfaceModifier< dimension >::is_triangle_active(
        index_t triangle ) const
    {
        // An index past the mesh throws; an existing but deactivated triangle returns false
        // instead.
        if( triangle >= impl_->mesh.nb_polygons() )
        {
            throw lumbra_exception(
                "[TriangulatedSurfaceModifier::is_triangle_active] Triangle ",
                triangle, " out of range (", impl_->mesh.nb_polygons(),
                " triangles)" );
        }
        return impl_->mesh.is_polygon_active( triangle );
    }

    template < index_t dimension >
    MultiMapping< index_t >
    TriangulatedSurfaceModifier< dimension >::collapse_edge(
        const PolygonEdge& edge, const Point< dimension >& point )
    {
        const auto& mesh = impl_->mesh;
        // The range test comes first, so is_polygon_active is only asked about an existing
        // polygon; the edge index must be 0, 1 or 2.
        if( edge.polygon >= mesh.nb_polygons()
            || !mesh.is_polygon_active( edge.polygon ) || edge.edge >= 3 )
        {
            throw lumbra_exception(
                "[TriangulatedSurfaceModifier::collapse_edge] Edge ",
                static_cast< index_t >( edge.edge ), " of triangle ",
                edge.polygon, " is not an edge of an active triangle" );
        }
        const auto start = mesh.polygon_edge_vertex( edge, 0 );
        const auto end = mesh.polygon_edge_vertex( edge, 1 );
        // The result is built before the edit; end is appended only when a real merge happens, so
        // a degenerate edge returns {start, {}}.
        MultiMapping< index_t > result{ start, {} };
        if( start == end )
        {
            impl_->builder.set_point( start, point );
            return result;
        }
        // Triangles are rebuilt before the merge is recorded; merge_vertex resolves both ids
        // through earlier merges, so collapsing A into B and then B into C makes updated_vertex(A)
        // give C.
        collapse_polygon_edge( mesh, impl_->builder, start, end, point );
        merge_vertex( end, start );
        result.sources.push_back( end );
        return result;
    }

    template < index_t dimension >
    SplitTriangleRecord
    TriangulatedSurfaceModifier< dimension >::split_triangle(
        index_t triangle, const Point< dimension >& point )
    {
        // Qualified, because an unqualified name would find this member function instead of the
        // free one.
        return morvel::split_triangle(
            impl_->mesh, impl_->builder, triangle, point );
    }

    template < index_t dimension >
    std::vector< index_t >
    TriangulatedSurfaceModifier< dimension >::clean_triangles()
    {
        return remove_inactive_polygons( impl_->mesh, impl_->builder );
    }

    template < index_t dimension >
    SurfaceCleanMappings TriangulatedSurfaceModifier< dimension >::clean()
    {
        auto result = clean_surface( impl_->mesh, impl_->builder );
        // Old ids would be meaningless as merge links in the new numbering, so the links are
        // dropped after cleaning.
        forget_merges();
        return result;
    }

    template < index_t dimension >
    const TriangulatedSurface< dimension >&
    TriangulatedSurfaceModifier< dimension >::mesh() const
    {
        return impl_->mesh;
    }

    template < index_t dimension >
    SurfaceMeshBuilder< dimension >&
    TriangulatedSurfaceModifier< dimension >::builder() const
    {
        return impl_->builder;
    }

    // The definitions exist only in this file, so only the 2D and 3D modifiers can be used.
    template class TriangulatedSurfaceModifier< 2 >;
    template class TriangulatedSurfaceModifier< 3 >;
} // namespace morvel

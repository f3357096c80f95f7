/*
 * Implements BRepGeometricModifier as a thin pimpl: each public edit, query and cleaning forwards
 * unchanged to an Impl that is a ModelModifier< 3 > built on the model. The modifier itself holds
 * only the pointer to that Impl. The Impl is created in the constructor and is given
 * "BRepGeometricModifier" as the name that error messages carry.
 */
#include <calvex/modifier_model/brep_geometric_modifier.hpp>

#include <calvex/modifier_model/internal/model_modifier.hpp>

namespace morvel
{
    // Adds only a constructor; all edits, queries and cleanings come from ModelModifier< 3 >.
    struct BRepGeometricModifier::Impl : detail::ModelModifier< 3 >
    {
        explicit Impl( BRep& model )
            : detail::ModelModifier< 3 >( model, "BRepGeometricModifier" )
        {
        }
    };

    BRepGeometricModifier::BRepGeometricModifier( BRep& model )
        : impl_( std::make_unique< Impl >( model ) )
    {
    }

    // Defaulted here, where Impl is a complete type, because destroying a std::unique_ptr< Impl >
    // needs the full type.
    BRepGeometricModifier::~BRepGeometricModifier() = default;

    // A moved-from modifier holds a null impl_, so it must not be used for any further call.
    BRepGeometricModifier::BRepGeometricModifier(
        BRepGeometricModifier&& ) noexcept = default;

    BRepSplitEdgeInfo BRepGeometricModifier::split_edge(
        const Surface3D& surface, const PolygonEdge& edge, const Point3D& point )
    {
        return impl_->split_edge( surface, edge, point );
    }

    BRepSplitEdgeInfo BRepGeometricModifier::split_edge(
        const Line3D& line, index_t edge, const Point3D& point )
    {
        return impl_->split_edge( line, edge, point );
    }

    ModelCollapseEdgeInfo< 3 > BRepGeometricModifier::collapse_edge(
        const Line3D& line, index_t edge, const Point3D& point )
    {
        return impl_->collapse_edge( line, edge, point );
    }

    ModelCollapseEdgeInfo< 3 > BRepGeometricModifier::collapse_edge(
        const Surface3D& surface, const PolygonEdge& edge, const Point3D& point )
    {
        return impl_->collapse_edge( surface, edge, point );
    }

    void BRepGeometricModifier::move_point(
        index_t unique_vertex, const Point3D& point )
    {
        impl_->move_point( unique_vertex, point );
    }

    SwapEdgeInfo BRepGeometricModifier::swap_edge(
        const Surface3D& surface, const PolygonEdge& edge )
    {
        return impl_->swap_edge( surface, edge );
    }

    bool BRepGeometricModifier::is_triangle_active(
        const Surface3D& surface, index_t triangle ) const
    {
        return impl_->is_triangle_active( surface, triangle );
    }

    bool BRepGeometricModifier::is_edge_active(
        const Line3D& line, index_t edge ) const
    {
        return impl_->is_edge_active( line, edge );
    }

    // The public names differ from Impl's: this calls clean_lines, and clean_triangles_surfaces
    // calls clean_surfaces.
    void BRepGeometricModifier::clean_edges_lines()
    {
        impl_->clean_lines();
    }

    void BRepGeometricModifier::clean_triangles_surfaces()
    {
        impl_->clean_surfaces();
    }

    void BRepGeometricModifier::clean_elements()
    {
        impl_->clean_elements();
    }

    void BRepGeometricModifier::clean()
    {
        impl_->clean();
    }
} // namespace morvel

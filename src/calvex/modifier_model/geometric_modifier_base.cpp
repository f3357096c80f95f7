/*
 * Implements GeometricModifierBase as a pimpl over ModelModifier: every public operation forwards
 * unchanged to an Impl built from the model and the derived class's name. The member definitions
 * live only in this file, so the explicit instantiations at its end are the only versions other
 * translation units can link to. brep.hpp and section.hpp are included because those
 * instantiations need the complete model types. The cleaning methods map to Impl methods with
 * shorter names.
 */
#include <calvex/modifier_model/geometric_modifier_base.hpp>

#include <calvex/modifier_model/internal/model_modifier.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/section.hpp>

namespace morvel::detail
{
    // Passes the model and name on to ModelModifier, which does every edit.
    template < typename Model, index_t dimension >
    struct GeometricModifierBase< Model, dimension >::Impl
        : ModelModifier< dimension >
    {
        Impl( Model& model, std::string_view name )
            : ModelModifier< dimension >( model, name )
        {
        }
    };

    // Builds the Impl at once, so every forwarding call below may dereference impl_ unless the
    // object was moved from.
    template < typename Model, index_t dimension >
    GeometricModifierBase< Model, dimension >::GeometricModifierBase(
        Model& model, std::string_view name )
        : impl_( std::make_unique< Impl >( model, name ) )
    {
    }

    // Defaulted in this file, where Impl is complete, since destroying std::unique_ptr< Impl >
    // needs its full type.
    template < typename Model, index_t dimension >
    GeometricModifierBase< Model, dimension >::~GeometricModifierBase() =
        default;

    // Defaulted here for the same reason as the destructor; the moved-from object is left with a
    // null impl_ and must not be used.
    template < typename Model, index_t dimension >
    GeometricModifierBase< Model, dimension >::GeometricModifierBase(
        GeometricModifierBase&& ) noexcept = default;

    template < typename Model, index_t dimension >
    SplitInfoOf< dimension >
    GeometricModifierBase< Model, dimension >::split_edge(
        const Surface< dimension >& surface, const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        return impl_->split_edge( surface, edge, point );
    }

    template < typename Model, index_t dimension >
    SplitInfoOf< dimension >
    GeometricModifierBase< Model, dimension >::split_edge(
        const Line< dimension >& line, index_t edge,
        const Point< dimension >& point )
    {
        return impl_->split_edge( line, edge, point );
    }

    template < typename Model, index_t dimension >
    ModelCollapseEdgeInfo< dimension >
    GeometricModifierBase< Model, dimension >::collapse_edge(
        const Line< dimension >& line, index_t edge,
        const Point< dimension >& point )
    {
        return impl_->collapse_edge( line, edge, point );
    }

    template < typename Model, index_t dimension >
    ModelCollapseEdgeInfo< dimension >
    GeometricModifierBase< Model, dimension >::collapse_edge(
        const Surface< dimension >& surface, const PolygonEdge& edge,
        const Point< dimension >& point )
    {
        return impl_->collapse_edge( surface, edge, point );
    }

    template < typename Model, index_t dimension >
    void GeometricModifierBase< Model, dimension >::move_point(
        index_t unique_vertex, const Point< dimension >& point )
    {
        impl_->move_point( unique_vertex, point );
    }

    template < typename Model, index_t dimension >
    SwapEdgeInfo GeometricModifierBase< Model, dimension >::swap_edge(
        const Surface< dimension >& surface, const PolygonEdge& edge )
    {
        return impl_->swap_edge( surface, edge );
    }

    template < typename Model, index_t dimension >
    bool GeometricModifierBase< Model, dimension >::is_triangle_active(
        const Surface< dimension >& surface, index_t triangle ) const
    {
        return impl_->is_triangle_active( surface, triangle );
    }

    template < typename Model, index_t dimension >
    bool GeometricModifierBase< Model, dimension >::is_edge_active(
        const Line< dimension >& line, index_t edge ) const
    {
        return impl_->is_edge_active( line, edge );
    }

    // Forwards to clean_lines, so only line edges are removed; surfaces and blocks are left as
    // they are.
    template < typename Model, index_t dimension >
    void GeometricModifierBase< Model, dimension >::clean_edges_lines()
    {
        impl_->clean_lines();
    }

    template < typename Model, index_t dimension >
    void GeometricModifierBase< Model, dimension >::clean_triangles_surfaces()
    {
        impl_->clean_surfaces();
    }

    template < typename Model, index_t dimension >
    void GeometricModifierBase< Model, dimension >::clean_elements()
    {
        impl_->clean_elements();
    }

    template < typename Model, index_t dimension >
    void GeometricModifierBase< Model, dimension >::clean()
    {
        impl_->clean();
    }

    // The only two combinations compiled: a Section in dimension 2 and a BRep in dimension 3.
    template class GeometricModifierBase< Section, 2 >;
    template class GeometricModifierBase< BRep, 3 >;
} // namespace morvel::detail

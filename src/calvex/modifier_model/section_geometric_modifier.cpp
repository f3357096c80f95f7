/*
 * Gives SectionGeometricModifier its edits by forwarding each public call unchanged to a private
 * Impl, which is a 2D ModelModifier built on the Section. The Impl is owned through impl_, so
 * every method dereferences it. The Impl holds all edit state between calls, including the
 * inactive elements left by edits until one of the clean methods runs.
 */
#include <calvex/modifier_model/section_geometric_modifier.hpp>

#include <calvex/modifier_model/internal/model_modifier.hpp>

namespace morvel
{
    struct SectionGeometricModifier::Impl : detail::ModelModifier< 2 >
    {
        // The modifier name is handed to ModelModifier with the model; the Impl adds nothing else.
        explicit Impl( Section& model )
            : detail::ModelModifier< 2 >( model, "SectionGeometricModifier" )
        {
        }
    };

    SectionGeometricModifier::SectionGeometricModifier( Section& model )
        : impl_( std::make_unique< Impl >( model ) )
    {
    }

    // Defaulted here, where Impl is a complete type, as std::unique_ptr needs in order to destroy
    // it.
    SectionGeometricModifier::~SectionGeometricModifier() = default;

    // Moving transfers impl_, leaving the source object without an Impl.
    SectionGeometricModifier::SectionGeometricModifier(
        SectionGeometricModifier&& ) noexcept = default;

    SectionSplitEdgeInfo SectionGeometricModifier::split_edge(
        const Surface2D& surface, const PolygonEdge& edge, const Point2D& point )
    {
        return impl_->split_edge( surface, edge, point );
    }

    SectionSplitEdgeInfo SectionGeometricModifier::split_edge(
        const Line2D& line, index_t edge, const Point2D& point )
    {
        return impl_->split_edge( line, edge, point );
    }

    ModelCollapseEdgeInfo< 2 > SectionGeometricModifier::collapse_edge(
        const Line2D& line, index_t edge, const Point2D& point )
    {
        return impl_->collapse_edge( line, edge, point );
    }

    ModelCollapseEdgeInfo< 2 > SectionGeometricModifier::collapse_edge(
        const Surface2D& surface, const PolygonEdge& edge, const Point2D& point )
    {
        return impl_->collapse_edge( surface, edge, point );
    }

    void SectionGeometricModifier::move_point(
        index_t unique_vertex, const Point2D& point )
    {
        impl_->move_point( unique_vertex, point );
    }

    SwapEdgeInfo SectionGeometricModifier::swap_edge(
        const Surface2D& surface, const PolygonEdge& edge )
    {
        return impl_->swap_edge( surface, edge );
    }

    // These queries tell whether an element is still active after edits, since replaced elements
    // stay in the meshes until cleaned.
    bool SectionGeometricModifier::is_triangle_active(
        const Surface2D& surface, index_t triangle ) const
    {
        return impl_->is_triangle_active( surface, triangle );
    }

    bool SectionGeometricModifier::is_edge_active(
        const Line2D& line, index_t edge ) const
    {
        return impl_->is_edge_active( line, edge );
    }

    void SectionGeometricModifier::clean_edges_lines()
    {
        // The public name and the Impl name differ, but the call passes through as is.
        impl_->clean_lines();
    }

    void SectionGeometricModifier::clean_triangles_surfaces()
    {
        impl_->clean_surfaces();
    }

    void SectionGeometricModifier::clean_elements()
    {
        // This and clean() only forward, so what each one removes is decided by ModelModifier.
        impl_->clean_elements();
    }

    void SectionGeometricModifier::clean()
    {
        impl_->clean();
    }
} // namespace morvel

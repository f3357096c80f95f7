#include <fenwold/surface/2d/surface_relaxer.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fenwold/surface/common/near_ratio.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/logger.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/tolerances.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/temporary_attributes.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>

#include <calvex/modifier_common/fold_detection.hpp>
#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <calvex/modifier_model/sharp_angle_detection.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace
{
    using morvel::index_t;

    constexpr std::string_view STAMP_ATTRIBUTE = "stamp";
    constexpr std::string_view QUALITY_ATTRIBUTE = "quality";
    constexpr std::string_view FIXED_ATTRIBUTE = "fixed";
    // Edges shorter than this share of the metric are collapsed.
    constexpr double SHORT_EDGE_RATIO = morvel::detail::NEAR_RATIO;
    // Smoothing moves shorter than this share of the mean ring distance are
    // not worth an edit.
    constexpr double MIN_MOVE_RATIO = 0.01;
    constexpr double PI = 3.141592653589793;
    // The relaxation's own values follow the elements that edits copy
    // (split or replaced triangles keep their stamps and qualities).
    const morvel::AttributeProperties ASSIGNABLE{ true, false };

    // See the safety cap in the header.
    constexpr index_t MAX_EDITS_PER_VERTEX = 64;

    /// The unit vector along `vector`, or nothing when it is not longer
    /// than the coincidence distance.
    template < index_t dimension >
    std::optional< morvel::Vector< dimension > > unit(
        const morvel::Vector< dimension >& vector )
    {
        const auto length = vector.length();
        if( !( length > morvel::NULL_LENGTH ) )
        {
            return std::nullopt;
        }
        return morvel::Vector< dimension >{ vector / length };
    }

    /// Barycentric coordinates of the point in the triangle; not finite for
    /// a flat triangle.
    std::array< double, 3 > barycentric_coordinates(
        const morvel::Point2D& point, const morvel::Point2D& p0,
        const morvel::Point2D& p1, const morvel::Point2D& p2 )
    {
        using morvel::Vector2D;
        const auto area =
            morvel::dot_perpendicular( Vector2D{ p0, p1 }, Vector2D{ p0, p2 } );
        return { morvel::dot_perpendicular(
                     Vector2D{ point, p1 }, Vector2D{ point, p2 } )
                     / area,
            morvel::dot_perpendicular(
                Vector2D{ point, p2 }, Vector2D{ point, p0 } )
                / area,
            morvel::dot_perpendicular(
                Vector2D{ point, p0 }, Vector2D{ point, p1 } )
                / area };
    }
} // namespace

namespace morvel
{
    template < typename Model, typename Modifier >
    struct SurfaceRelaxer< Model, Modifier >::Impl
    {
        Impl( const Model& relaxed_model, Modifier& model_modifier,
            const Surface< dimension >& relaxed_surface,
            const Metric< dimension >* size_field )
            : model( relaxed_model ),
              modifier( model_modifier ),
              metric( size_field ),
              surface( relaxed_surface ),
              mesh( dynamic_cast< const TriangulatedSurface< dimension >& >(
                  relaxed_surface.mesh() ) ),
              vertex_stamps( temporary.find_or_create< index_t >(
                  mesh.vertex_attribute_manager(), STAMP_ATTRIBUTE, 0,
                  ASSIGNABLE ) ),
              polygon_stamps( temporary.find_or_create< index_t >(
                  mesh.polygon_attribute_manager(), STAMP_ATTRIBUTE, 0,
                  ASSIGNABLE ) ),
              qualities( temporary.find_or_create< double >(
                  mesh.polygon_attribute_manager(), QUALITY_ATTRIBUTE,
                  std::numeric_limits< double >::quiet_NaN(), ASSIGNABLE ) ),
              fixed_vertices( temporary.find_or_create< bool >(
                  mesh.vertex_attribute_manager(), FIXED_ATTRIBUTE, false,
                  ASSIGNABLE ) )
        {
        }

        [[nodiscard]] index_t unique_vertex( index_t vertex ) const
        {
            return model.unique_vertex(
                ComponentMeshVertex{ surface.component_id(), vertex } );
        }

        /// The vertex that follows the ring entry's vertex in its triangle.
        [[nodiscard]] index_t next_vertex( const PolygonVertex& corner ) const
        {
            return mesh.polygon_edge_vertex( PolygonEdge{ corner }, 1 );
        }

        [[nodiscard]] bool collapse_is_valid(
            const PolygonEdge& edge, const Point< dimension >& point ) const
        {
            if( !is_collapse_edge_valid( model, surface, edge, point ).empty() )
            {
                return false;
            }
            if constexpr( dimension == 3 )
            {
                return !does_collapse_fold( mesh, edge, point )
                       && !does_collapse_sharpen( model,
                           unique_vertex( mesh.polygon_edge_vertex( edge, 0 ) ),
                           unique_vertex( mesh.polygon_edge_vertex( edge, 1 ) ),
                           point );
            }
            return true;
        }

        /// In space, whether moving the unique vertex there sharpens a wedge
        /// between two surfaces or a tetrahedron
        /// (sharp_angle_detection.hpp).
        [[nodiscard]] bool move_sharpens(
            index_t unique, const Point< dimension >& point ) const
        {
            if constexpr( dimension == 3 )
            {
                return does_move_sharpen( model, unique, point );
            }
            return false;
        }

        /// In space, whether swapping the edge sharpens a wedge between two
        /// surfaces.
        [[nodiscard]] bool swap_sharpens( const PolygonEdge& edge ) const
        {
            if constexpr( dimension == 3 )
            {
                return does_swap_sharpen( model, surface, edge );
            }
            return false;
        }

        /// In space, whether moving the vertex there turns one of its
        /// triangles against a neighbour it did not face against before.
        /// Only vertices of this surface alone are smoothed, so its own mesh
        /// is the only one to look at; `ring` is the vertex's fan there.
        [[nodiscard]] bool move_folds( index_t vertex,
            const Point< dimension >& point,
            std::span< const PolygonVertex > ring ) const
        {
            if constexpr( dimension == 3 )
            {
                return does_move_fold( mesh, vertex, point, ring );
            }
            return false;
        }

        /// Counts an edit; false once the budget is spent, after dropping
        /// both queues.
        bool spend_edit()
        {
            if( ++nb_edits <= max_edits )
            {
                return true;
            }
            if( !vertex_queue.empty() || !polygon_queue.empty() )
            {
                Logger::warn( "[SurfaceRelaxer::relax] Surface ",
                    surface.id().string(), " stopped after ", max_edits,
                    " edits" );
            }
            vertex_queue.clear();
            polygon_queue.clear();
            return false;
        }

        const Model& model;
        Modifier& modifier;
        const Metric< dimension >* metric;
        const Surface< dimension >& surface;
        const TriangulatedSurface< dimension >& mesh;
        // Built before the handles, so that it removes them by name however
        // far the construction went.
        TemporaryAttributes temporary;
        std::shared_ptr< VariableAttribute< index_t > > vertex_stamps;
        std::deque< ElementStamp > vertex_queue;
        std::shared_ptr< VariableAttribute< index_t > > polygon_stamps;
        std::deque< ElementStamp > polygon_queue;
        std::shared_ptr< VariableAttribute< double > > qualities;
        std::shared_ptr< VariableAttribute< bool > > fixed_vertices;
        // Per triangle, the stamp it was last tried at and, per edge, the
        // triangle across and its stamp when the geometry refused the swap.
        struct SwapRefusals
        {
            index_t stamp{ 0 };
            std::array< ElementStamp, 3 > across{};
        };
        std::vector< SwapRefusals > swap_refusals;
        bool swap_phase{ true };
        bool vertex_phase{ true };
        index_t nb_edits{ 0 };
        index_t max_edits{ 0 };
    };

    template < typename Model, typename Modifier >
    SurfaceRelaxer< Model, Modifier >::SurfaceRelaxer( const Model& model,
        Modifier& modifier, const Surface< dimension >& surface,
        const Metric< dimension >* metric )
        : impl_( std::make_unique< Impl >( model, modifier, surface, metric ) )
    {
    }

    template < typename Model, typename Modifier >
    SurfaceRelaxer< Model, Modifier >::~SurfaceRelaxer() = default;

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::set_swap_phase( bool on )
    {
        impl_->swap_phase = on;
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::set_vertex_phase( bool on )
    {
        impl_->vertex_phase = on;
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::add_vertex( index_t vertex )
    {
        const auto stamp = impl_->vertex_stamps->value( vertex ) + 1;
        impl_->vertex_stamps->set_value( vertex, stamp );
        impl_->vertex_queue.push_back( { vertex, stamp } );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::add_polygon( index_t polygon )
    {
        queue_polygon(
            polygon, compute_quality( impl_->mesh.triangle( polygon ) ) );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::queue_polygon(
        index_t polygon, double quality )
    {
        const auto stamp = impl_->polygon_stamps->value( polygon ) + 1;
        impl_->polygon_stamps->set_value( polygon, stamp );
        impl_->polygon_queue.push_back( { polygon, stamp } );
        impl_->qualities->set_value( polygon, quality );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::add_one_ring( index_t vertex )
    {
        for( const auto& corner : impl_->mesh.polygons_around_vertex( vertex ) )
        {
            add_vertex( impl_->next_vertex( corner ) );
            add_polygon( corner.polygon );
        }
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::initialize_data()
    {
        auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            add_polygon( p );
        }
        const auto corner_type = Corner< dimension >::component_type_static();
        const auto line_type = Line< dimension >::component_type_static();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto unique = impl.unique_vertex( v );
            if( unique != NO_ID
                && ( impl.model.has_component_mesh_vertices(
                         unique, corner_type )
                     || impl.model.has_component_mesh_vertices(
                         unique, line_type ) ) )
            {
                impl.fixed_vertices->set_value( v, true );
            }
            else
            {
                add_vertex( v );
            }
        }
        impl.nb_edits = 0;
        impl.max_edits =
            MAX_EDITS_PER_VERTEX * std::max< index_t >( mesh.nb_vertices(), 1 );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::relax()
    {
        auto& impl = *impl_;
        if( impl.mesh.nb_polygons() == 0 )
        {
            return;
        }
        initialize_data();
        while( true )
        {
            if( impl.swap_phase )
            {
                process_polygons();
            }
            if( !impl.vertex_phase || impl.vertex_queue.empty() )
            {
                return;
            }
            process_vertices();
        }
    }

    template < typename Model, typename Modifier >
    double SurfaceRelaxer< Model, Modifier >::compute_quality(
        const Triangle< dimension >& triangle ) const
    {
        const auto& points = triangle.vertices();
        // sides[k] runs from corner k to corner k + 1; the angle at corner
        // k lies between sides[k] and the reversed sides[k + 2]. Negation
        // is exact, so the cosine below is bit for bit the one of the two
        // sides taken from the corner. Every triangle the relaxation looks
        // at goes through here: the sides are plain numbers, computed as
        // Vector's length and division would.
        std::array< std::array< double, dimension >, 3 > sides;
        for( index_t k = 0; k < 3; k++ )
        {
            const auto& from = points[k];
            const auto& to = points[k == 2 ? 0 : k + 1];
            auto& side = sides[k];
            double length2{ 0. };
            for( index_t c = 0; c < dimension; c++ )
            {
                side[c] = to.value( c ) - from.value( c );
                length2 += side[c] * side[c];
            }
            const auto length = std::sqrt( length2 );
            if( !( length > NULL_LENGTH ) )
            {
                return std::numeric_limits< double >::quiet_NaN();
            }
            for( auto& value : side )
            {
                value /= length;
            }
        }
        const auto cosine_at = [&sides]( index_t k ) {
            const auto& before = sides[k == 0 ? 2 : k - 1];
            const auto& after = sides[k];
            double dot{ 0. };
            for( index_t c = 0; c < dimension; c++ )
            {
                dot += before[c] * after[c];
            }
            return -dot;
        };
        std::array< double, 3 > sines{};
        for( index_t k = 0; k < 3; k++ )
        {
            // sin(acos(c)) without the two calls; unclamped, so that a
            // rounding overshoot of |c| past 1 gives NaN as acos would.
            const auto cosine = cosine_at( k );
            sines[k] = std::sqrt( 1. - cosine * cosine );
        }
        const auto sum = sines[0] + sines[1] + sines[2];
        // Distinct collinear corners: a flat triangle, of quality 0.
        if( sum == 0. )
        {
            return 0.;
        }
        return 4. * sines[0] * sines[1] * sines[2] / sum;
    }

    template < typename Model, typename Modifier >
    double SurfaceRelaxer< Model, Modifier >::compute_angle(
        const Point< dimension >& apex, const Point< dimension >& a,
        const Point< dimension >& b )
    {
        return std::acos( Vector< dimension >{ apex, a }.normalize().dot(
            Vector< dimension >{ apex, b }.normalize() ) );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::process_polygons()
    {
        auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        const auto edge_info = [&mesh]( const PolygonEdge& edge ) {
            const auto vertex = mesh.polygon_edge_vertex( edge, 0 );
            return typename SwapingData::EdgeInfo{ edge, vertex,
                mesh.point( vertex ), mesh.polygon_adjacent( edge ) };
        };
        const auto same_neighbour =
            []( const typename SwapingData::EdgeInfo& e0,
                const typename SwapingData::EdgeInfo& e1 ) {
                return e0.adjacent && e1.adjacent
                       && *e0.adjacent == *e1.adjacent;
            };
        const auto start_point = [&mesh]( const PolygonEdge& edge ) {
            return mesh.point( mesh.polygon_edge_vertex( edge, 0 ) );
        };
        // Set by try_swap when the geometry alone refused: both triangles
        // measured, no corner coincident.
        bool geometry_refused{ false };
        const auto try_swap = [&]( const PolygonEdge& edge,
                                  const PolygonEdge& twin ) {
            geometry_refused = false;
            const auto a = start_point( edge );
            const auto b = start_point( twin );
            const auto c = start_point( mesh.previous_polygon_edge( edge ) );
            const auto d = start_point( mesh.previous_polygon_edge( twin ) );
            // Convexity and a strict gain of the worse quality; nothing when
            // the swap fails them.
            const auto convex = [&] {
                const auto dba = compute_angle( b, d, a );
                const auto bad = compute_angle( a, b, d );
                const auto cab = compute_angle( a, c, b );
                const auto abc = compute_angle( b, a, c );
                return !( bad + cab > PI || abc + dba > PI );
            };
            // The angles fail (throw) on coincident corners, exactly where
            // normalize() does.
            const auto apart = []( const Point< dimension >& from,
                                   const Point< dimension >& to ) {
                return std::fabs( Vector< dimension >{ from, to }.length() )
                       > NULL_LENGTH;
            };
            const auto angles_defined = [&] {
                return apart( b, d ) && apart( b, a ) && apart( a, d )
                       && apart( a, c ) && apart( b, c );
            };
            const auto geometry_gain =
                [&]() -> std::optional< std::array< double, 2 > > {
                // Most candidates fail the quality test, which costs less
                // than the four arc cosines of convexity: it goes first
                // unless an angle throws, which must then come first.
                const auto r =
                    compute_quality( Triangle< dimension >{ c, a, d } );
                const auto q = impl.qualities->value( edge.polygon );
                const auto q_twin = impl.qualities->value( twin.polygon );
                const auto old_worst = q_twin < q ? q_twin : q;
                // A first triangle no better than the worse old one fails
                // the gain whatever the second: nothing, unless a corner
                // meets b, where the angles must throw first (a defined
                // quality keeps a, c and d apart).
                if( !std::isnan( r ) && old_worst >= r && apart( b, a )
                    && apart( b, d ) && apart( b, c ) )
                {
                    return std::nullopt;
                }
                const auto r_twin =
                    compute_quality( Triangle< dimension >{ d, b, c } );
                const auto undefined = std::isnan( r ) || std::isnan( r_twin );
                // Defined qualities keep a and b away from c and d, which
                // leaves a single pair for the angles to check.
                const bool angles_first =
                    undefined ? !angles_defined() : !apart( b, a );
                if( angles_first && !convex() )
                {
                    return std::nullopt;
                }
                if( undefined )
                {
                    return std::nullopt;
                }
                const auto new_worst = r_twin < r ? r_twin : r;
                if( old_worst >= new_worst )
                {
                    return std::nullopt;
                }
                if( !angles_first && !convex() )
                {
                    return std::nullopt;
                }
                return std::array< double, 2 >{ r, r_twin };
            };
            // The model's test costs far more than the geometry and most
            // candidates fail the geometry, so the geometry goes first. When
            // the geometry throws (coincident points), the model's test
            // still comes before it, so that a swap the model refuses
            // returns false rather than throwing.
            std::optional< std::array< double, 2 > > gain;
            bool geometry_threw{ false };
            try
            {
                gain = geometry_gain();
            }
            catch( const LumbraException& )
            {
                geometry_threw = true;
            }
            if( !geometry_threw && !gain )
            {
                geometry_refused =
                    !std::isnan( impl.qualities->value( edge.polygon ) )
                    && !std::isnan( impl.qualities->value( twin.polygon ) );
                return false;
            }
            // The neighbours are read only for the few candidates left.
            SwapingData data{ { edge_info( mesh.previous_polygon_edge( edge ) ),
                                  edge_info( mesh.next_polygon_edge( edge ) ),
                                  edge_info( edge ) },
                { edge_info( mesh.previous_polygon_edge( twin ) ),
                    edge_info( mesh.next_polygon_edge( twin ) ),
                    edge_info( twin ) },
                {} };
            const auto& [c_a, b_c, a_b] = data.polygon_edges;
            const auto& [d_b, a_d, b_a] = data.adjacent_edges;
            if( same_neighbour( b_c, d_b ) || same_neighbour( c_a, a_d ) )
            {
                return false;
            }
            if( !is_swap_edge_valid( impl.model, impl.surface, edge ).empty() )
            {
                return false;
            }
            if( geometry_threw )
            {
                gain = geometry_gain();
                if( !gain )
                {
                    return false;
                }
            }
            data.new_qualities = *gain;
            if( !custom_swaping_check( data ) || impl.swap_sharpens( edge ) )
            {
                return false;
            }
            const std::array< index_t, 4 > corners{ a_b.vertex, b_a.vertex,
                c_a.vertex, d_b.vertex };
            static_cast< void >(
                impl.modifier.swap_edge( impl.surface, edge ) );
            for( const auto vertex : corners )
            {
                add_vertex( vertex );
            }
            add_polygon( edge.polygon );
            add_polygon( twin.polygon );
            return true;
        };
        while( !impl.polygon_queue.empty() )
        {
            const auto entry = impl.polygon_queue.front();
            impl.polygon_queue.pop_front();
            const auto triangle = entry.element;
            if( entry.stamp != impl.polygon_stamps->value( triangle )
                || !impl.modifier.is_triangle_active( impl.surface, triangle ) )
            {
                continue;
            }
            if( impl.swap_refusals.size() <= triangle )
            {
                impl.swap_refusals.resize( mesh.nb_polygons() );
            }
            impl.swap_refusals[triangle] = { entry.stamp, {} };
            for( local_index_t e = 0; e < 3; e++ )
            {
                const PolygonEdge edge{ triangle, e };
                if( mesh.is_edge_on_border( edge ) )
                {
                    continue;
                }
                const auto twin = mesh.polygon_adjacent_edge( edge ).value();
                const auto twin_stamp =
                    impl.polygon_stamps->value( twin.polygon );
                // The swap's geometry test gives the same answer from either
                // side of the edge: a refusal from the triangle across, with
                // neither triangle edited or measured again since (each edit
                // or new quality stamps them), holds here too.
                if( twin.polygon < impl.swap_refusals.size() )
                {
                    const auto& other = impl.swap_refusals[twin.polygon];
                    const auto& refused = other.across[twin.edge];
                    if( other.stamp == twin_stamp && refused.element == triangle
                        && refused.stamp == entry.stamp )
                    {
                        continue;
                    }
                }
                if( try_swap( edge, twin ) )
                {
                    impl.spend_edit();
                    break;
                }
                if( geometry_refused )
                {
                    impl.swap_refusals[triangle].across[e] = { twin.polygon,
                        twin_stamp };
                }
            }
        }
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::process_vertices()
    {
        auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        // Collapses the entry's edge onto its next vertex when valid (and,
        // with `valence`, only towards a vertex of that valence).
        const auto collapse_towards = [&]( const PolygonVertex& entry,
                                          std::optional< index_t > valence ) {
            const auto target = impl.next_vertex( entry );
            if( valence
                && mesh.polygons_around_vertex( target ).size() != *valence )
            {
                return false;
            }
            const PolygonEdge edge{ entry };
            if( !impl.collapse_is_valid( edge, mesh.point( target ) ) )
            {
                return false;
            }
            local_collapse( edge, target );
            return true;
        };
        while( !impl.vertex_queue.empty() )
        {
            const auto entry = impl.vertex_queue.front();
            impl.vertex_queue.pop_front();
            const auto vertex = entry.element;
            if( entry.stamp != impl.vertex_stamps->value( vertex )
                || impl.fixed_vertices->value( vertex ) )
            {
                continue;
            }
            const auto around = mesh.polygons_around_vertex( vertex );
            const Ring ring{ around.begin(), around.end() };
            bool collapsed{ false };
            switch( ring.size() )
            {
            case 0:
                continue;
            case 3:
                collapsed = collapse_towards( ring.front(), std::nullopt );
                break;
            case 4:
            case 5:
                for( const auto& corner : ring )
                {
                    if( collapse_towards( corner,
                            ring.size() == 5 ? std::optional< index_t >{ 5 }
                                             : std::nullopt ) )
                    {
                        collapsed = true;
                        break;
                    }
                }
                break;
            default:
                break;
            }
            if( collapsed
                || ( impl.metric != nullptr
                     && metric_process( ring, vertex ) ) )
            {
                impl.fixed_vertices->set_value( vertex, true );
                impl.spend_edit();
                continue;
            }
            smooth_vertex( vertex, ring );
        }
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::local_collapse(
        const PolygonEdge& edge, index_t target )
    {
        auto& impl = *impl_;
        // A copy: the collapse adds a vertex, which may move the points.
        const auto point = impl.mesh.point( target );
        const auto info =
            impl.modifier.collapse_edge( impl.surface, edge, point );
        const auto remaining =
            info.components.at( impl.surface.id() ).at( 0 )[0];
        impl.fixed_vertices->set_value(
            remaining, impl.fixed_vertices->value( target ) );
        add_vertex( remaining );
        add_one_ring( remaining );
        impl.fixed_vertices->set_value( target, true );
    }

    template < typename Model, typename Modifier >
    bool SurfaceRelaxer< Model, Modifier >::metric_process(
        const Ring& ring, index_t vertex )
    {
        auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        const auto threshold =
            SHORT_EDGE_RATIO * impl.metric->metric( mesh.point( vertex ) );
        for( const auto& corner : ring )
        {
            const PolygonEdge edge{ corner };
            // A length that is not a number counts as short.
            if( mesh.edge_length( edge ) >= threshold )
            {
                continue;
            }
            const auto target = impl.next_vertex( corner );
            const auto point = mesh.point( target );
            if( !impl.collapse_is_valid( edge, point ) )
            {
                continue;
            }
            const auto info =
                impl.modifier.collapse_edge( impl.surface, edge, point );
            const auto onto_fixed = impl.fixed_vertices->value( target );
            for( const auto& record : info.components.at( impl.surface.id() ) )
            {
                if( onto_fixed )
                {
                    impl.fixed_vertices->set_value( record[0], true );
                }
                else
                {
                    add_vertex( record[0] );
                }
                // The triangles the collapse made carry the qualities of
                // those they replace: queueing them measures them again and
                // lets the swap phase mend what the collapse stretched.
                for( const auto& around :
                    mesh.polygons_around_vertex( record[0] ) )
                {
                    add_polygon( around.polygon );
                }
            }
            impl.fixed_vertices->set_value( target, true );
            return true;
        }
        return false;
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::smooth_vertex(
        index_t vertex, const Ring& ring )
    {
        auto& impl = *impl_;
        const auto unique = impl.unique_vertex( vertex );
        // The modifier moves unique vertices only.
        if( unique == NO_ID || !compute_parameterization( vertex, ring ) )
        {
            return;
        }
        const auto point = point2d( vertex );
        const auto optimal = optimal_point( ring );
        double distance_sum{ 0. };
        for( const auto& corner : ring )
        {
            distance_sum += point_point_distance(
                point, point2d( impl.next_vertex( corner ) ) );
        }
        const auto average =
            distance_sum / static_cast< double >( ring.size() );
        const auto target = ( point + optimal ) * 0.5;
        RingQualities qualities;
        const auto candidate =
            find_smoothing( vertex, unique, target, ring, average, qualities );
        if( !candidate )
        {
            return;
        }
        impl.modifier.move_point( unique, *candidate );
        add_vertex( vertex );
        // A move keeps the ring as it is: no new fan walk, and the
        // qualities the test computed at the point are those of the moved
        // triangles.
        for( index_t r = 0; r < ring.size(); r++ )
        {
            add_vertex( impl.next_vertex( ring[r] ) );
            queue_polygon( ring[r].polygon, qualities[r] );
        }
        impl.spend_edit();
    }

    template < typename Model, typename Modifier >
    Point< 2 > SurfaceRelaxer< Model, Modifier >::optimal_point(
        const Ring& ring ) const
    {
        const auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        Point< 2 > sum;
        for( const auto& corner : ring )
        {
            if( std::isnan( impl.qualities->value( corner.polygon ) ) )
            {
                continue;
            }
            // The two corners after the ring's one, read at once.
            const auto vertices = mesh.triangle_vertices( corner.polygon );
            const auto& a = point2d( vertices[( corner.vertex + 1 ) % 3] );
            const auto& b = point2d( vertices[( corner.vertex + 2 ) % 3] );
            // Turned from b - a towards the left, the centre's side of a
            // counter-clockwise ring: apices outside the ring would pull the
            // vertex away from the shape it is smoothed towards.
            const Vector2D reversed{ b, a };
            const auto length = reversed.length();
            const auto height = std::sqrt( 3. * length * length ) * 0.5;
            sum +=
                ( a + b ) * 0.5 + perpendicular( reversed / length ) * height;
        }
        return sum / static_cast< double >( ring.size() );
    }

    template < typename Model, typename Modifier >
    std::optional< Point< SurfaceRelaxer< Model, Modifier >::dimension > >
    SurfaceRelaxer< Model, Modifier >::check_smoothing( index_t vertex,
        const Point< 2 >& target, const Ring& ring, double average ) const
    {
        RingQualities qualities;
        return find_smoothing( vertex, impl_->unique_vertex( vertex ), target,
            ring, average, qualities );
    }

    template < typename Model, typename Modifier >
    std::optional< Point< SurfaceRelaxer< Model, Modifier >::dimension > >
    SurfaceRelaxer< Model, Modifier >::find_smoothing( index_t vertex,
        index_t unique, const Point< 2 >& target, const Ring& ring,
        double average, RingQualities& qualities ) const
    {
        const auto& impl = *impl_;
        const auto& mesh = impl.mesh;
        // A quotient that is not a number goes on to the triangle tests.
        if( point_point_distance( point2d( vertex ), target ) / average
            < MIN_MOVE_RATIO )
        {
            return std::nullopt;
        }
        double old_worst{ 1. };
        for( const auto& corner : ring )
        {
            const auto quality = impl.qualities->value( corner.polygon );
            if( !std::isnan( quality ) )
            {
                old_worst = std::min( old_worst, quality );
            }
        }
        for( const auto& corner : ring )
        {
            try
            {
                const auto vertices = mesh.polygon_vertices( corner.polygon );
                const auto coordinates =
                    barycentric_coordinates( target, point2d( vertices[0] ),
                        point2d( vertices[1] ), point2d( vertices[2] ) );
                if( std::any_of( coordinates.begin(), coordinates.end(),
                        []( double value ) {
                            return !std::isfinite( value ) || value < 0.;
                        } ) )
                {
                    continue;
                }
                const auto candidate =
                    mesh.point( vertices[0] ) * coordinates[0]
                    + mesh.point( vertices[1] ) * coordinates[1]
                    + mesh.point( vertices[2] ) * coordinates[2];
                // The gain is read from the ring at hand and costs far less
                // than the model's test, which most candidates never reach.
                double new_worst{ 1. };
                qualities.clear();
                for( const auto& moved : ring )
                {
                    auto points = mesh.triangle( moved.polygon ).vertices();
                    points[moved.vertex] = candidate;
                    const auto quality = compute_quality( Triangle< dimension >{
                        points[0], points[1], points[2] } );
                    qualities.push_back( quality );
                    if( !std::isnan( quality ) )
                    {
                        new_worst = std::min( new_worst, quality );
                    }
                }
                if( new_worst > old_worst
                    && is_move_point_valid( impl.model, unique, candidate )
                    && !impl.move_folds( vertex, candidate, ring )
                    && !impl.move_sharpens( unique, candidate ) )
                {
                    return candidate;
                }
            }
            catch( const LumbraException& )
            {
                // Only this triangle is out of the search.
                continue;
            }
        }
        return std::nullopt;
    }

    template < typename Model, typename Modifier >
    const TriangulatedSurface< SurfaceRelaxer< Model, Modifier >::dimension >&
    SurfaceRelaxer< Model, Modifier >::mesh() const
    {
        return impl_->mesh;
    }

    template < typename Model, typename Modifier >
    auto SurfaceRelaxer< Model, Modifier >::vertex_queue() const
        -> const std::deque< ElementStamp >&
    {
        return impl_->vertex_queue;
    }

    template < typename Model, typename Modifier >
    auto SurfaceRelaxer< Model, Modifier >::polygon_queue() const
        -> const std::deque< ElementStamp >&
    {
        return impl_->polygon_queue;
    }

    template < typename Model, typename Modifier >
    bool SurfaceRelaxer< Model, Modifier >::is_fixed( index_t vertex ) const
    {
        return impl_->fixed_vertices->value( vertex );
    }

    template < typename Model, typename Modifier >
    void SurfaceRelaxer< Model, Modifier >::set_fixed(
        index_t vertex, bool fixed )
    {
        impl_->fixed_vertices->set_value( vertex, fixed );
    }

    template < typename Model, typename Modifier >
    double SurfaceRelaxer< Model, Modifier >::quality( index_t polygon ) const
    {
        return impl_->qualities->value( polygon );
    }

    template < typename Model, typename Modifier >
    const Model& SurfaceRelaxer< Model, Modifier >::model() const
    {
        return impl_->model;
    }

    template < typename Model, typename Modifier >
    const Surface< SurfaceRelaxer< Model, Modifier >::dimension >&
    SurfaceRelaxer< Model, Modifier >::surface() const
    {
        return impl_->surface;
    }

    template class SurfaceRelaxer< Section, SectionGeometricModifier >;
    template class SurfaceRelaxer< BRep, BRepGeometricModifier >;
} // namespace morvel

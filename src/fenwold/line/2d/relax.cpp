// Built into fenwold_line2d and, for BRep, into fenwold_line3d.
#ifdef MORVEL_LINE_STAGE_3D
#include <fenwold/line/3d/relax.hpp>
#else
#include <fenwold/line/2d/relax.hpp>
#endif

#include <deque>
#include <string_view>
#include <utility>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/temporary_attributes.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/surface.hpp>

#include <calvex/modifier_common/fold_detection.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <calvex/modifier_model/sharp_angle_detection.hpp>

#include <fenwold/line/2d/internal/line_relaxer.hpp>
#include <fenwold/line/2d/internal/line_stage.hpp>
#include <fenwold/line/common/context_types.hpp>
#include <fenwold/line/common/line_metric.hpp>

namespace
{
    using morvel::index_t;

    // Names of the two per-vertex attributes the relaxer creates on the line mesh through
    // TemporaryAttributes; they are looked up by these names and removed with the relaxer.
    constexpr std::string_view VERTEX_STAMP_ATTRIBUTE = "vertex stamp";
    constexpr std::string_view FIXED_ATTRIBUTE = "fixed";
    // The stamp of a vertex that leaves the relaxation: no queued entry can
    // carry it.
    constexpr index_t RETIRED_STAMP = morvel::NO_ID;
    // Edges shorter than this share of the metric are collapsed.
    constexpr double COLLAPSE_RATIO = 0.4;
    // Moves not longer than this share of the mean edge length around the
    // vertex are not worth a model edit.
    constexpr double MIN_MOVE_RATIO = 0.05;

    // Counts only active edges, so edges left inactive by earlier collapses are not counted; the
    // result seeds the relaxer's running edge count.
    template < index_t dimension >
    index_t nb_active_edges( const morvel::EdgedCurve< dimension >& mesh )
    {
        index_t count{ 0 };
        for( index_t e = 0; e < mesh.nb_edges(); e++ )
        {
            if( mesh.is_edge_active( e ) )
            {
                count++;
            }
        }
        return count;
    }
} // namespace

namespace morvel::detail
{
    template < typename Model, typename Modifier >
    struct LineRelaxer< Model, Modifier >::Impl
    {
        // The edge count is taken once here and then kept up to date by metric_process. Vertex
        // stamps start at 0 and no vertex starts fixed.
        Impl( const Model& relaxed_model, Modifier& model_modifier,
            const Line< dimension >& relaxed_line,
            const Metric< dimension >* size_field )
            : model( relaxed_model ),
              modifier( model_modifier ),
              metric( size_field ),
              line( relaxed_line ),
              mesh( relaxed_line.mesh() ),
              nb_edges( nb_active_edges( mesh ) ),
              vertex_stamp( temporary.find_or_create< index_t >(
                  mesh.vertex_attribute_manager(), VERTEX_STAMP_ATTRIBUTE,
                  0 ) ),
              fixed( temporary.find_or_create< bool >(
                  mesh.vertex_attribute_manager(), FIXED_ATTRIBUTE, false ) )
        {
        }

        // Maps a vertex of this line's mesh to the model's unique vertex through the line's
        // component id; the result is NO_ID when the vertex is tied to none.
        [[nodiscard]] index_t unique_vertex( index_t vertex ) const
        {
            return model.unique_vertex( { line.component_id(), vertex } );
        }

        // The vertex at the far end of the edge from the given edge vertex, that is, the neighbour
        // reached along that edge.
        [[nodiscard]] index_t other_end( const EdgeVertex& edge_vertex ) const
        {
            return mesh.edge_vertex( edge_vertex.opposite() );
        }

        // Raising the stamp before queuing makes every older entry for the vertex stale, so only
        // the newest entry is processed. For example, a vertex queued with stamp 1 and then 2
        // skips the stamp-1 entry when it comes out.
        void queue_vertex( index_t vertex )
        {
            const auto stamp = vertex_stamp->value( vertex ) + 1;
            vertex_stamp->set_value( vertex, stamp );
            queue.push_back( { vertex, stamp } );
        }

        // Marks the vertex fixed, so it is never queued again, and stamps it RETIRED_STAMP, so any
        // entry still queued for it is skipped.
        void retire( index_t vertex )
        {
            fixed->set_value( vertex, true );
            vertex_stamp->set_value( vertex, RETIRED_STAMP );
        }

        // Must run before relax. Corner-tied and untied vertices are fixed for the whole run;
        // every other vertex not already fixed gets one queued entry.
        void seed()
        {
            const auto corner_type =
                Corner< dimension >::component_type_static();
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto unique = unique_vertex( v );
                // An untied vertex cannot be moved through the modifier.
                if( unique == NO_ID
                    || model.has_component_mesh_vertices(
                        unique, corner_type ) )
                {
                    fixed->set_value( v, true );
                }
                else if( !fixed->value( v ) )
                {
                    queue_vertex( v );
                }
            }
        }

        // Processes entries in FIFO order until none is left; process pushes new entries after
        // each move or collapse, so the loop ends only when a full pass of entries changes
        // nothing.
        void relax()
        {
            while( !queue.empty() )
            {
                const auto entry = queue.front();
                queue.pop_front();
                process( entry );
            }
        }

        // Stale entries and fixed vertices are ignored. Only vertices with exactly two edges, the
        // inner vertices of the line, are moved. When a metric is set, a collapse is tried first,
        // and a successful collapse ends the step.
        void process( const VertexStamp& entry )
        {
            const auto vertex = entry.vertex;
            if( entry.stamp != vertex_stamp->value( vertex )
                || fixed->value( vertex ) )
            {
                return;
            }
            const auto around = mesh.edges_around_vertex( vertex );
            if( around.size() != 2 )
            {
                return;
            }
            if( metric != nullptr && metric_process( vertex ) )
            {
                return;
            }
            const auto point = mesh.point( vertex );
            // The candidate lies half way to the optimal point, a damped step. With neighbours at
            // x=0 and x=4 and the vertex at x=1, the optimal point is x=2, so the candidate is
            // x=1.5.
            const auto candidate = ( point + optimal_point( vertex ) ) * 0.5;
            const auto move = point_point_distance( point, candidate );
            double incident_length{ 0. };
            for( const auto& edge_vertex : around )
            {
                incident_length += point_point_distance(
                    mesh.point( other_end( edge_vertex ) ), point );
            }
            // The move is compared with the mean incident edge length. In the example, the move is
            // 0.5 and the incident lengths are 1 and 3, with mean 2, so the ratio is 0.25 and the
            // move goes ahead. A ratio of 0.05 or less is skipped.
            if( move / ( 0.5 * incident_length ) <= MIN_MOVE_RATIO )
            {
                return;
            }
            const auto unique = unique_vertex( vertex );
            // The candidate is dropped when the model rejects the move, or, in space, when it
            // would fold a surface or sharpen the model.
            if( !is_move_point_valid( model, unique, candidate )
                || does_move_fold_surface( unique, candidate )
                || does_move_sharpen_model( unique, candidate ) )
            {
                return;
            }
            modifier.move_point( unique, candidate );
            // After a move, the vertex and its unfixed neighbours are queued again, because their
            // optimal points depend on the point that just moved.
            if( !fixed->value( vertex ) )
            {
                queue_vertex( vertex );
            }
            for( const auto& edge_vertex : around )
            {
                const auto neighbour = other_end( edge_vertex );
                if( !fixed->value( neighbour ) )
                {
                    queue_vertex( neighbour );
                }
            }
        }

        /// False when a touching surface has a single polygon at the vertex.
        [[nodiscard]] bool surfaces_allow_collapse( index_t vertex ) const
        {
            const auto surface_type =
                Surface< dimension >::component_type_static();
            for( const auto& surface_vertex : model.component_mesh_vertices(
                     unique_vertex( vertex ), surface_type ) )
            {
                const auto& surface_mesh =
                    model.surface( surface_vertex.component_id.id() ).mesh();
                // Only consulted by metric_process when the line has two edges. A surface copy of
                // the vertex with one polygon or none makes the whole answer false.
                if( surface_mesh.polygons_around_vertex( surface_vertex.vertex )
                        .size()
                    <= 1 )
                {
                    return false;
                }
            }
            return true;
        }

        /// In space, whether collapsing the line edge at the point would
        /// fold a surface that holds the edge (fold_detection.hpp).
        [[nodiscard]] bool does_collapse_fold_surface(
            index_t edge, const Point< dimension >& point ) const
        {
            if constexpr( dimension == 3 )
            {
                // For each surface that holds the start of the edge, every copy of the end vertex
                // in that same surface is paired with the start, and each surface edge joining
                // them is tested.
                const auto end =
                    unique_vertex( mesh.edge_vertex( { edge, 1 } ) );
                return surface_folds(
                    unique_vertex( mesh.edge_vertex( { edge, 0 } ) ),
                    [&]( const TriangulatedSurface3D& surface_mesh,
                        const ComponentMeshVertex& start ) {
                        for( const auto other : model.component_mesh_vertices(
                                 end, start.component_id.id() ) )
                        {
                            // Both vertex orders are tried, so the joining surface edge is found
                            // whichever way polygon_edge_from_vertices reports it.
                            for( const auto& [from, to] :
                                { std::pair{ start.vertex, other },
                                    std::pair{ other, start.vertex } } )
                            {
                                const auto surface_edge =
                                    surface_mesh.polygon_edge_from_vertices(
                                        from, to );
                                if( surface_edge
                                    && does_collapse_fold(
                                        surface_mesh, *surface_edge, point ) )
                                {
                                    return true;
                                }
                            }
                        }
                        return false;
                    } );
            }
            // In the plane there are no surfaces to fold, so this is always false.
            return false;
        }

        /// In space, whether moving the unique vertex to the point would
        /// fold a surface that holds it (fold_detection.hpp).
        [[nodiscard]] bool does_move_fold_surface(
            index_t unique, const Point< dimension >& point ) const
        {
            // In the plane this check is skipped and returns false; the same holds for the two
            // sharpening checks below.
            if constexpr( dimension == 3 )
            {
                return surface_folds(
                    unique, [&point]( const TriangulatedSurface3D& surface_mesh,
                                const ComponentMeshVertex& vertex ) {
                        return does_move_fold(
                            surface_mesh, vertex.vertex, point );
                    } );
            }
            return false;
        }

        /// In space, whether moving the unique vertex to the point would
        /// sharpen a wedge between two surfaces or a tetrahedron
        /// (sharp_angle_detection.hpp).
        [[nodiscard]] bool does_move_sharpen_model(
            index_t unique, const Point< dimension >& point ) const
        {
            if constexpr( dimension == 3 )
            {
                return does_move_sharpen( model, unique, point );
            }
            return false;
        }

        /// In space, whether collapsing the line edge at the point would
        /// sharpen a wedge between two surfaces or a tetrahedron.
        [[nodiscard]] bool does_collapse_sharpen_model(
            index_t edge, const Point< dimension >& point ) const
        {
            if constexpr( dimension == 3 )
            {
                return does_collapse_sharpen( model,
                    unique_vertex( mesh.edge_vertex( { edge, 0 } ) ),
                    unique_vertex( mesh.edge_vertex( { edge, 1 } ) ), point );
            }
            return false;
        }

        /// Whether `folds` holds for one of the surface mesh vertices tied
        /// to the unique vertex.
        template < typename Folds >
        [[nodiscard]] bool surface_folds(
            index_t unique, const Folds& folds ) const
        {
            // The reference dynamic_cast throws std::bad_cast if a surface mesh is not
            // triangulated. The search stops at the first surface copy for which `folds` is true.
            for( const auto& surface_vertex : model.component_mesh_vertices(
                     unique, Surface< dimension >::component_type_static() ) )
            {
                const auto& surface_mesh =
                    dynamic_cast< const TriangulatedSurface< dimension >& >(
                        model.surface( surface_vertex.component_id.id() )
                            .mesh() );
                if( folds( surface_mesh, surface_vertex ) )
                {
                    return true;
                }
            }
            return false;
        }

        // Collapses at most one incident edge. It returns true only when a collapse happened, in
        // which case process does not also move the vertex.
        bool metric_process( index_t vertex )
        {
            // A closed line with three edges is never shortened, because collapsing one of them
            // would leave a closed line of two edges.
            if( nb_edges == 3 && model.is_closed( line ) )
            {
                return false;
            }
            // On a line with two edges, a collapse would leave one edge, so it is only allowed
            // when every surface at the vertex has more than one polygon there.
            if( nb_edges == 2 && !surfaces_allow_collapse( vertex ) )
            {
                return false;
            }
            // checked_line_metric throws a LumbraException naming the line when the metric value
            // is not usable. With a metric of 10 at the vertex, the threshold is 4, so an incident
            // edge of length 3 is a collapse candidate.
            const auto threshold =
                COLLAPSE_RATIO
                * checked_line_metric(
                    *metric, mesh.point( vertex ), "[LineRelaxer]", line.id() );
            for( const auto& edge_vertex : mesh.edges_around_vertex( vertex ) )
            {
                if( mesh.edge_length( edge_vertex.edge ) >= threshold )
                {
                    continue;
                }
                // The vertex is merged onto its neighbour's position, so the collapse point is the
                // other end's current point.
                const auto target = other_end( edge_vertex );
                const auto point = mesh.point( target );
                // An empty result from is_collapse_edge_valid means the model accepts the
                // collapse; otherwise this edge is skipped and the next incident edge is tried.
                if( !is_collapse_edge_valid(
                        model, line, edge_vertex.edge, point )
                         .empty()
                    || does_collapse_fold_surface( edge_vertex.edge, point )
                    || does_collapse_sharpen_model( edge_vertex.edge, point ) )
                {
                    continue;
                }
                const auto info =
                    modifier.collapse_edge( line, edge_vertex.edge, point );
                // Keeps the edge count in step with the mesh, which the three- and two-edge guards
                // above rely on.
                nb_edges--;
                // Read before the target is retired below. When the target was fixed, every vertex
                // the collapse touched is retired; otherwise the unfixed ones are queued again.
                const bool onto_fixed = fixed->value( target );
                // Walks the vertices the collapse reports for this line; at throws
                // std::out_of_range if the line is missing from the report.
                for( const auto& record : info.components.at( line.id() ) )
                {
                    for( const auto affected : record )
                    {
                        if( onto_fixed )
                        {
                            retire( affected );
                        }
                        else if( !fixed->value( affected ) )
                        {
                            queue_vertex( affected );
                        }
                    }
                }
                // Both ends of the collapsed edge leave the relaxation for the rest of the run, so
                // no later entry moves them.
                retire( vertex );
                retire( target );
                return true;
            }
            return false;
        }

        // Keeps the vertex on the line through it and its farther neighbour, at the mean neighbour
        // distance from that neighbour. For a vertex with one edge, the front and back are the
        // same neighbour, so the vertex's own point is returned.
        [[nodiscard]] Point< dimension > optimal_point( index_t vertex ) const
        {
            const auto around = mesh.edges_around_vertex( vertex );
            if( around.empty() )
            {
                throw lumbra_exception( "[LineRelaxer::optimal_point] Vertex ",
                    vertex, " has no edge" );
            }
            const auto& point = mesh.point( vertex );
            const auto& first = mesh.point( other_end( around.front() ) );
            const auto& last = mesh.point( other_end( around.back() ) );
            const auto first_distance = point_point_distance( first, point );
            const auto last_distance = point_point_distance( last, point );
            const auto mean = 0.5 * ( first_distance + last_distance );
            // Starting from the farther neighbour means the point is pulled toward it, shortening
            // the longer side and lengthening the shorter one.
            if( first_distance > mean )
            {
                return first + ( point - first ) * mean / first_distance;
            }
            return last + ( point - last ) * mean / last_distance;
        }

        // The model is only read; every edit goes through the modifier. A null metric turns off
        // collapses. The queue holds vertex/stamp pairs whose staleness is judged against
        // vertex_stamp.
        const Model& model;
        Modifier& modifier;
        const Metric< dimension >* metric;
        const Line< dimension >& line;
        const EdgedCurve< dimension >& mesh;
        index_t nb_edges;
        // Declared before the attribute handles, so that it is built before
        // them and removes them by name however far the construction went.
        TemporaryAttributes temporary;
        std::shared_ptr< VariableAttribute< index_t > > vertex_stamp;
        std::shared_ptr< VariableAttribute< bool > > fixed;
        std::deque< VertexStamp > queue;
    };

    // Impl takes references to the model, modifier and line, so all three must outlive the
    // relaxer.
    template < typename Model, typename Modifier >
    LineRelaxer< Model, Modifier >::LineRelaxer( const Model& model,
        Modifier& modifier, const Line< dimension >& line,
        const Metric< dimension >* metric )
        : impl_( std::make_unique< Impl >( model, modifier, line, metric ) )
    {
    }

    // Defined here, where Impl is a complete type, which std::unique_ptr< Impl > needs for its
    // deleter.
    template < typename Model, typename Modifier >
    LineRelaxer< Model, Modifier >::~LineRelaxer() = default;

    template < typename Model, typename Modifier >
    void LineRelaxer< Model, Modifier >::seed()
    {
        impl_->seed();
    }

    template < typename Model, typename Modifier >
    void LineRelaxer< Model, Modifier >::relax()
    {
        impl_->relax();
    }

    // Returns false without touching the vertex when there is no metric.
    template < typename Model, typename Modifier >
    bool LineRelaxer< Model, Modifier >::metric_process( index_t vertex )
    {
        return impl_->metric != nullptr && impl_->metric_process( vertex );
    }

    template < typename Model, typename Modifier >
    Point< LineRelaxer< Model, Modifier >::dimension >
    LineRelaxer< Model, Modifier >::optimal_point( index_t vertex ) const
    {
        return impl_->optimal_point( vertex );
    }

    // The number of active edges as counted at construction, less one for each collapse done
    // since.
    template < typename Model, typename Modifier >
    index_t LineRelaxer< Model, Modifier >::nb_edges() const
    {
        return impl_->nb_edges;
    }

    using StageModel = ContextTypes< LineStageData >::Model;
    using StageModifier = ContextTypes< LineStageData >::Modifier;

    // The single instantiation, for the model and modifier pair that MORVEL_LINE_STAGE_3D selects.
    template class LineRelaxer< StageModel, StageModifier >;
} // namespace morvel::detail

namespace
{
    using StageModel = morvel::detail::StageModel;
    using StageModifier = morvel::detail::StageModifier;
    constexpr index_t stage_dimension =
        morvel::detail::ModelTraits< StageModel >::dimension;

    // The relaxer lives only for one line, so its temporary attributes are gone before the next
    // line. Seeding comes before relaxing, and the progress step is counted only if both return.
    void relax_line( const StageModel& model, StageModifier& modifier,
        const morvel::Line< stage_dimension >& line,
        const morvel::Metric< stage_dimension >& metric,
        morvel::ProgressLogger& progress )
    {
        morvel::detail::LineRelaxer< StageModel, StageModifier > relaxer{ model,
            modifier, line, &metric };
        relaxer.seed();
        relaxer.relax();
        progress.increment();
    }
} // namespace

namespace morvel
{
    // The model is cleaned once after every line is relaxed; an exception from any line skips the
    // clean.
    void relax_lines( const StageModel& model, StageModifier& modifier,
        const Metric< stage_dimension >& metric )
    {
        ProgressLogger progress{ "Relaxing Lines", model.nb_lines() };
        for( const auto& line : model.lines() )
        {
            relax_line( model, modifier, line, metric, progress );
        }
        modifier.clean();
    }

    void relax_lines( const StageModel& model, StageModifier& modifier,
        const Metric< stage_dimension >& metric,
        std::span< const uuid > line_ids )
    {
        // The progress total is the length of the list, not the number of lines in the model.
        ProgressLogger progress{ "Relaxing Lines",
            static_cast< index_t >( line_ids.size() ) };
        for( const auto& id : line_ids )
        {
            // model.line throws for an id that names no line, leaving the lines before it relaxed.
            relax_line( model, modifier, model.line( id ), metric, progress );
        }
        modifier.clean();
    }
} // namespace morvel

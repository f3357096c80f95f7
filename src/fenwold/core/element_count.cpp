/*
 * Estimates, for each listed line or surface, how many elements the metric would give it, and
 * throws for the first one whose estimate reaches NO_ID. An edge counts as its length over the
 * metric at its barycenter, a polygon as its area over the squared metric. The elements of each
 * component are split into ranges of ELEMENTS_PER_TASK, estimated in pool tasks, and summed per
 * component in a fixed order; lines are checked before surfaces. The overloads without lists check
 * every line and surface of the model.
 */
#include <fenwold/core/element_count.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/surface.hpp>
#include <task/async/task.hpp>

namespace
{
    using namespace morvel;

    // Element numbers run below NO_ID.
    constexpr double MAX_ELEMENTS = NO_ID;
    // Each pool task estimates this many elements of one component; the
    // pieces are summed in order, so the sum does not depend on the
    // number of threads.
    constexpr index_t ELEMENTS_PER_TASK = 16384;

    // Sum for one range or one component. smallest_metric stays at infinity when no metric value
    // was usable, and the error message shows it as it is.
    struct Estimate
    {
        double count{ 0 };
        double smallest_metric{ std::numeric_limits< double >::infinity() };

        // `amount` is a length (power 1) or an area (power 2), counted in
        // elements of the metric's size.
        void add( double amount, double metric, int power )
        {
            // A value that is_usable_metric_value rejects counts for neither the element total nor
            // the smallest metric.
            if( !is_usable_metric_value( metric ) )
            {
                return;
            }
            // Example: an edge of length 2 at metric 0.5 counts 4 elements; a triangle of area 2
            // at metric 0.5 counts 2 / 0.25 = 8.
            const auto elements =
                amount / ( power == 1 ? metric : metric * metric );
            // A NaN coordinate gives no count; it is not this check's to
            // refuse.
            if( !std::isnan( elements ) )
            {
                count += elements;
            }
            // Recorded even when the element count was NaN, so the message still shows the metric
            // that was read.
            smallest_metric = std::min( smallest_metric, metric );
        }

        // Joins the pieces of one component; check_listed calls this in piece order so the
        // floating-point sum is the same on every run.
        void add( const Estimate& piece )
        {
            count += piece.count;
            smallest_metric =
                std::min( smallest_metric, piece.smallest_metric );
        }
    };

    // `amount( i )` is the length (power 1) or the area (power 2) of
    // element i, `place( i )` where the metric is read for it.
    template < index_t dimension, typename Amount, typename Place >
    Estimate estimate( index_t begin, index_t end,
        const Metric< dimension >& metric, int power, const Amount& amount,
        const Place& place )
    {
        Estimate estimate;
        // Half-open range [begin, end) of element indices.
        for( auto e = begin; e < end; e++ )
        {
            estimate.add( amount( e ), metric.metric( place( e ) ), power );
        }
        return estimate;
    }

    template < typename Model, index_t dimension >
    void check_listed( const Model& model, const Metric< dimension >& metric,
        std::span< const uuid > lines, std::span< const uuid > surfaces,
        std::string_view caller )
    {
        // Piece tasks of all components; those of component c run from
        // first_piece[c] to first_piece[c + 1].
        std::vector< async::Task< Estimate > > pieces;
        std::vector< std::size_t > first_piece;
        // amount and place are copied into each task, but they and the task reference the mesh and
        // the metric, which outlive the tasks because get_all waits below in this same call.
        const auto add_pieces = [&]( index_t nb_elements, int power,
                                    auto amount, auto place ) {
            // Pushed before the pieces, so a component with no element gets an empty range.
            // Example: 40000 elements give pieces [0, 16384), [16384, 32768) and [32768, 40000).
            first_piece.push_back( pieces.size() );
            for( index_t begin = 0; begin < nb_elements; )
            {
                const auto end =
                    begin + std::min( ELEMENTS_PER_TASK, nb_elements - begin );
                pieces.push_back( async::spawn( [&metric, power, amount, place,
                                                    begin, end] {
                    return estimate( begin, end, metric, power, amount, place );
                } ) );
                begin = end;
            }
        };
        for( const auto& id : lines )
        {
            const auto& mesh = model.line( id ).mesh();
            add_pieces(
                mesh.nb_edges(), 1,
                [&mesh]( index_t e ) { return mesh.edge_length( e ); },
                [&mesh]( index_t e ) { return mesh.edge_barycenter( e ); } );
        }
        for( const auto& id : surfaces )
        {
            const auto& mesh = model.surface( id ).mesh();
            add_pieces(
                mesh.nb_polygons(), 2,
                [&mesh]( index_t p ) { return mesh.polygon_area( p ); },
                [&mesh]( index_t p ) { return mesh.polygon_barycenter( p ); } );
        }
        const auto nb_components = first_piece.size();
        // Closing sentinel, so first_piece[c + 1] also exists for the last component.
        first_piece.push_back( pieces.size() );
        const auto results = async::get_all( std::move( pieces ) );
        for( std::size_t c = 0; c < nb_components; c++ )
        {
            Estimate estimate;
            for( auto p = first_piece[c]; p < first_piece[c + 1]; p++ )
            {
                estimate.add( results[p] );
            }
            // Negated comparison: a NaN count is let through, while an infinite count throws.
            if( !( estimate.count >= MAX_ELEMENTS ) )
            {
                continue;
            }
            // Components were pushed lines first, then surfaces. Example: with 2 lines and 3
            // surfaces, c = 3 names surfaces[1].
            const auto is_line = c < lines.size();
            const auto& id = is_line ? lines[c] : surfaces[c - lines.size()];
            throw lumbra_exception( caller, is_line ? " Line " : " Surface ",
                id.string(), ": about ", estimate.count,
                " elements at metric values down to ", estimate.smallest_metric,
                ", more than 32-bit indices hold" );
        }
    }

    template < typename Model, index_t dimension >
    void check_all( const Model& model, const Metric< dimension >& metric,
        std::string_view caller )
    {
        std::vector< uuid > lines;
        // Every line and every surface, in model order.
        lines.reserve( model.nb_lines() );
        for( const auto& line : model.lines() )
        {
            lines.push_back( line.id() );
        }
        std::vector< uuid > surfaces;
        surfaces.reserve( model.nb_surfaces() );
        for( const auto& surface : model.surfaces() )
        {
            surfaces.push_back( surface.id() );
        }
        check_listed( model, metric, lines, surfaces, caller );
    }
} // namespace

namespace morvel
{
    void check_element_counts( const BRep& model, const Metric< 3 >& metric,
        std::span< const uuid > lines, std::span< const uuid > surfaces,
        std::string_view caller )
    {
        // The listed ids must name components of the model; an empty list checks nothing of its
        // kind.
        check_listed( model, metric, lines, surfaces, caller );
    }

    void check_element_counts( const Section& model, const Metric< 2 >& metric,
        std::span< const uuid > lines, std::span< const uuid > surfaces,
        std::string_view caller )
    {
        check_listed( model, metric, lines, surfaces, caller );
    }

    void check_element_counts(
        const BRep& model, const Metric< 3 >& metric, std::string_view caller )
    {
        check_all( model, metric, caller );
    }

    void check_element_counts( const Section& model, const Metric< 2 >& metric,
        std::string_view caller )
    {
        check_all( model, metric, caller );
    }
} // namespace morvel

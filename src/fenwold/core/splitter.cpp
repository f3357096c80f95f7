/*
 * Finds the too long triangles of background surfaces and splits them. The constructors scan the
 * listed surfaces in parallel, one read-only pool task per surface, then merge the results into
 * queue_ on one thread in list order. queue_ is a max-heap ordered by edge length. split_surface
 * pops the longest record and skips it when an earlier split has deactivated its triangle.
 * Otherwise it splits that edge at its midpoint through the splitter's own modifier, then checks
 * every triangle the split created, so queue_ and progress_ grow and shrink together. split then
 * cleans lines and surfaces once, after the last split.
 */
#include <fenwold/core/splitter.hpp>

#include <algorithm>
#include <cmath>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/vector.hpp>
#include <task/async/task.hpp>

namespace
{
    template < morvel::index_t dimension, typename Surface >
    const morvel::TriangulatedSurface< dimension >& triangulated_mesh(
        const Surface& surface )
    {
        // A reference dynamic_cast throws std::bad_cast when the surface mesh is not a
        // TriangulatedSurface, so scan_surface and split_record fail on such a surface instead of
        // reading a wrong type.
        return dynamic_cast< const morvel::TriangulatedSurface< dimension >& >(
            surface.mesh() );
    }
} // namespace

namespace morvel::detail
{
    template < typename Model, typename Modifier >
    Splitter< Model, Modifier >::TriangleToSplit::TriangleToSplit(
        const uuid& surface_id, const TriangulatedSurface< dimension >& mesh,
        index_t triangle_id )
        : surface( surface_id )
    {
        const auto vertices = mesh.triangle_vertices( triangle_id );
        // The comparison is strict, so among equally long edges the first one found wins. Example:
        // edges of lengths 3, 4 and 5 keep edge 2 (vertex 2 to vertex 0) with length 5. If all
        // three are 0, edge stays NO_LID. An infinite length also wins here, and is_too_long
        // rejects it later.
        for( local_index_t e = 0; e < 3; e++ )
        {
            const auto& from = mesh.point( vertices[e] );
            const auto& to = mesh.point( vertices[( e + 1 ) % 3] );
            const auto distance = Vector< dimension >{ from, to }.length();
            if( distance > length )
            {
                triangle = triangle_id;
                edge = e;
                length = distance;
            }
        }
        // The midpoint is only computed when an edge was kept; otherwise it stays at its default
        // value and is never used, because is_too_long returns false first.
        if( edge != NO_LID )
        {
            midpoint = ( mesh.point( vertices[edge] )
                           + mesh.point( vertices[( edge + 1 ) % 3] ) )
                       * 0.5;
        }
    }

    template < typename Model, typename Modifier >
    Splitter< Model, Modifier >::Splitter(
        Model& model, const Metric< dimension >& metric )
        : Splitter( model, metric, [&model] {
              // The immediately invoked lambda lists every surface id in model order. The
              // temporary vector lives until the delegated constructor, including
              // initialize_queue, has finished, so the span it is viewed through stays valid.
              std::vector< uuid > surfaces;
              surfaces.reserve( model.nb_surfaces() );
              for( const auto& surface : model.surfaces() )
              {
                  surfaces.push_back( surface.id() );
              }
              return surfaces;
          }() )
    {
    }

    template < typename Model, typename Modifier >
    Splitter< Model, Modifier >::Splitter( Model& model,
        const Metric< dimension >& metric, std::span< const uuid > surfaces )
        : model_( model ),
          modifier_( model ),
          metric_( metric ),
          progress_( "Model split", 0 )
    {
        initialize_queue( surfaces );
    }

    template < typename Model, typename Modifier >
    Splitter< Model, Modifier >::~Splitter() = default;

    template < typename Model, typename Modifier >
    bool Splitter< Model, Modifier >::is_too_long(
        const TriangleToSplit& record ) const
    {
        // A degenerate triangle has no edge to split.
        if( record.edge == NO_LID )
        {
            return false;
        }
        if( !std::isfinite( record.length ) )
        {
            throw lumbra_exception( "[Splitter] Edge ", record.edge,
                " of triangle ", record.triangle, " of surface ",
                record.surface.string(), " has a length of ", record.length );
        }
        // Splitting goes on until every edge is at most twice the metric:
        // only a positive finite value lets it end, and only one above the
        // floor lets it end within what a model can hold (a unit square
        // asks 1e18 triangles of 1e-9).
        const auto value = metric_.metric( record.midpoint );
        if( !( value > 0 ) || !std::isfinite( value ) )
        {
            throw lumbra_exception( "[Splitter] The metric must be a positive "
                                    "finite number, got ",
                value, " at ", record.midpoint.string() );
        }
        if( !is_usable_metric_value( value ) )
        {
            throw unusable_metric_value( "[Splitter]", value, record.midpoint,
                "Surface", record.surface );
        }
        // The test is strict. Example: with a metric of 1 at the midpoint, an edge of 2.5 is split
        // and an edge of exactly 2 is kept.
        return record.length > 2 * value;
    }

    template < typename Model, typename Modifier >
    auto Splitter< Model, Modifier >::scan_surface(
        const uuid& surface_id ) const -> std::vector< TriangleToSplit >
    {
        const auto& mesh =
            triangulated_mesh< dimension >( model_.surface( surface_id ) );
        std::vector< TriangleToSplit > kept;
        for( index_t triangle = 0; triangle < mesh.nb_polygons(); triangle++ )
        {
            // Every triangle is measured, so a bad metric value anywhere in the surface throws
            // before any split is made.
            TriangleToSplit record{ surface_id, mesh, triangle };
            if( is_too_long( record ) )
            {
                kept.push_back( record );
            }
        }
        return kept;
    }

    template < typename Model, typename Modifier >
    void Splitter< Model, Modifier >::initialize_queue(
        std::span< const uuid > surfaces )
    {
        // The scans run concurrently. scan_surface only reads the model, and no split happens
        // until the queue is filled.
        std::vector< async::Task< std::vector< TriangleToSplit > > > scans;
        scans.reserve( surfaces.size() );
        for( const auto& surface_id : surfaces )
        {
            scans.push_back( async::spawn(
                [this, surface_id] { return scan_surface( surface_id ); } ) );
        }
        // Only this continuation writes the queue and the progress, one
        // surface after the other in list order.
        async::when_all( std::move( scans ) )
            .then(
                [this](
                    std::vector< async::Task< std::vector< TriangleToSplit > > >
                        finished ) {
                    for( auto& scan : finished )
                    {
                        // get rethrows the exception of a failed scan. Surfaces earlier in the
                        // list have already been pushed by then.
                        const auto records = scan.get();
                        for( const auto& record : records )
                        {
                            queue_.push_back( record );
                            // Because of operator< on length, push_heap keeps the longest edge at
                            // the front of the heap.
                            std::push_heap( queue_.begin(), queue_.end() );
                        }
                        progress_.increment_nb_steps(
                            static_cast< index_t >( records.size() ) );
                    }
                } )
            .get();
    }

    template < typename Model, typename Modifier >
    void Splitter< Model, Modifier >::add_to_queue(
        const TriangleToSplit& record )
    {
        // A new triangle is queued only if its own longest edge is still too long, so the process
        // stops once every piece fits the metric.
        if( !is_too_long( record ) )
        {
            return;
        }
        queue_.push_back( record );
        std::push_heap( queue_.begin(), queue_.end() );
        progress_.increment_nb_steps( 1 );
    }

    template < typename Model, typename Modifier >
    void Splitter< Model, Modifier >::split_record(
        const TriangleToSplit& record )
    {
        const auto& surface = model_.surface( record.surface );
        const auto& mesh = triangulated_mesh< dimension >( surface );
        const auto edge = record.polygon_edge();
        // If halving the edge gives a point equal to one of its ends in floating point, the halves
        // would be as long as the edge.
        if( record.midpoint == mesh.point( mesh.polygon_edge_vertex( edge, 0 ) )
            || record.midpoint
                   == mesh.point( mesh.polygon_edge_vertex( edge, 1 ) ) )
        {
            // The halves would be as long as the edge: splitting would never
            // end.
            throw lumbra_exception( "[Splitter] Edge ", record.edge,
                " of triangle ", record.triangle, " of surface ",
                record.surface.string(), " (length ", record.length,
                ") cannot be halved: the metric at ", record.midpoint.string(),
                " is too small for the coordinates" );
        }
        // split_edge works on the edge in every component that shares it. info.surfaces names each
        // surface it changed, which can include surfaces that were not scanned.
        const auto info =
            modifier_.split_edge( surface, edge, record.midpoint );
        // Every new triangle is the first member of exactly one pair.
        for( const auto& [surface_id, splits] : info.surfaces )
        {
            const auto& split_mesh =
                triangulated_mesh< dimension >( model_.surface( surface_id ) );
            for( const auto& split : splits )
            {
                for( const auto& side : split.polygons )
                {
                    for( const auto& pair : side )
                    {
                        // pair.first is the index of a triangle the split created, measured afresh
                        // on its own mesh.
                        add_to_queue( TriangleToSplit{
                            surface_id, split_mesh, pair.first } );
                    }
                }
            }
        }
    }

    template < typename Model, typename Modifier >
    void Splitter< Model, Modifier >::split_surface()
    {
        // Every split makes one new unique vertex, and unique vertices are
        // numbered by 32-bit indices below NO_ID: no run can make more
        // splits than this (memory gives out long before).
        const auto max_splits = NO_ID - model_.nb_unique_vertices();
        index_t nb_splits{ 0 };
        while( !queue_.empty() )
        {
            // pop_heap moves the longest record to the back, where it is read and removed.
            std::pop_heap( queue_.begin(), queue_.end() );
            const auto record = queue_.back();
            queue_.pop_back();
            progress_.increment();
            // A record becomes stale when an earlier split, through a shared edge, deactivated its
            // triangle; it is dropped without counting as a split.
            if( !modifier_.is_triangle_active(
                    model_.surface( record.surface ), record.triangle ) )
            {
                continue;
            }
            // The post-increment allows exactly max_splits splits. Example: with max_splits equal
            // to 2, the checks 0 == 2 and 1 == 2 pass, and the third split throws at 2 == 2.
            if( nb_splits++ == max_splits )
            {
                throw lumbra_exception( "[Splitter] Surface ",
                    record.surface.string(), ": more than ", max_splits,
                    " splits, beyond what 32-bit indices number" );
            }
            split_record( record );
        }
    }

    template < typename Model, typename Modifier >
    void Splitter< Model, Modifier >::split()
    {
        split_surface();
        // Cleaning runs only once, after the queue is empty, so every popped record was checked
        // against the mesh as the splits left it.
        modifier_.clean_edges_lines();
        modifier_.clean_triangles_surfaces();
    }

    template class Splitter< BRep, BRepGeometricModifier >;
    template class Splitter< Section, SectionGeometricModifier >;
} // namespace morvel::detail

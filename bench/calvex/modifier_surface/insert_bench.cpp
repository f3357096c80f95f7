// 1M insert_point_in_triangle calls at random points of a 100k-triangle
// surface, side by side with the same inserts into a CGAL Surface_mesh
// (Euler::add_center_vertex), the reference for the time per insert.
//
// Both runs start from the same grid and draw the same sequence: a random
// slot of the list of current triangles, then a random inner point of that
// triangle (barycentric weights of at least 0.2). Each insert replaces its
// slot by the piece on old edge 0 and appends the pieces on edges 1 and 2,
// in both runs, so that both meshes see the same triangles and points. An
// insert of ours that snaps (a point within the tolerance of an edge of a
// very thin triangle) is counted; its pieces take the slots of the
// triangles it replaced.
//
// Memory is the heap growth of the mesh alone (mallinfo2, so unused
// capacity counts), divided by the active triangles after the inserts.

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include <malloc.h>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Euler_operations.h>

#include <benchmark/benchmark.h>

#include <calvex/modifier_surface/triangulated_surface_epsilon_modifier.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace
{
    using namespace morvel;

    // 224 x 224 vertices: 99 458 triangles.
    constexpr index_t GRID_SIZE = 224;
    // Sets the number of draws and, through the reserves, the sizes of the slot vectors.
    constexpr std::size_t NB_INSERTS = 1'000'000;

    // z varies with i % 7, so the grid is not flat. For example, i = 9 gives z = 0.02.
    Point3D grid_point( index_t i, index_t j )
    {
        return Point3D{ { double( i ), double( j ), 0.01 * double( i % 7 ) } };
    }

    // Adds points row by row, so vertex (i, j) gets index j * n + i. Each square is split along
    // its diagonal from v to v + n + 1. With n = 224 this gives 223 * 223 * 2 = 99 458 triangles,
    // and triangle t is the t-th one added in both runs.
    template < typename AddPoint, typename AddTriangle >
    void build_grid(
        const AddPoint& add_point, const AddTriangle& add_triangle )
    {
        const auto n = GRID_SIZE;
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                add_point( grid_point( i, j ) );
            }
        }
        for( index_t j = 0; j + 1 < n; j++ )
        {
            for( index_t i = 0; i + 1 < n; i++ )
            {
                const auto v = j * n + i;
                add_triangle( std::array< index_t, 3 >{ v, v + 1, v + n + 1 } );
                add_triangle( std::array< index_t, 3 >{ v, v + n + 1, v + n } );
            }
        }
    }

    /// The random draws of one insert: a slot fraction and three weights.
    struct Draw
    {
        // A fraction in [0, 1), scaled by the slot count that is current when the draw is used.
        double slot;
        std::array< double, 3 > weights;
    };

    std::vector< Draw > draws()
    {
        // The fixed seed gives both runs, and every iteration, the same sequence.
        std::mt19937_64 random{ 2024 };
        std::uniform_real_distribution< double > unit{ 0., 1. };
        std::vector< Draw > result( NB_INSERTS );
        for( auto& draw : result )
        {
            draw.slot = unit( random );
            double sum{ 0 };
            for( auto& weight : draw.weights )
            {
                // Raw weights lie in [1, 2), so after normalization each is at least 1 / (1 + 2 +
                // 2) = 0.2. For example, raw weights 1, 2, 2 become 0.2, 0.4, 0.4.
                weight = 1. + unit( random );
                sum += weight;
            }
            for( auto& weight : draw.weights )
            {
                weight /= sum;
            }
        }
        return result;
    }

    std::size_t slot_of( const Draw& draw, std::size_t nb_slots )
    {
        // The min keeps the index below nb_slots if the product rounds up to nb_slots. nb_slots
        // must be nonzero. For example, 0.5 with 10 slots gives slot 5.
        return std::min( nb_slots - 1,
            static_cast< std::size_t >( draw.slot * double( nb_slots ) ) );
    }

    // glibc counters: bytes in use in the arenas plus bytes in mmapped blocks.
    double heap_bytes()
    {
        const auto info = mallinfo2();
        return static_cast< double >( info.uordblks + info.hblkhd );
    }

    double seconds_since( std::chrono::steady_clock::time_point start )
    {
        return std::chrono::duration< double >(
            std::chrono::steady_clock::now() - start )
            .count();
    }

    struct RunResult
    {
        double seconds{ 0 };
        double bytes{ 0 };
        double active_triangles{ 0 };
        double snapped{ 0 };
    };

    // slots lists the current triangles in draw order; position maps a triangle index back to its
    // slot, or NO_ID. Both are reserved before the heap baseline and the timer.
    RunResult run_ours( const std::vector< Draw >& all )
    {
        std::vector< index_t > slots;
        std::vector< index_t > position;
        slots.reserve( 3 * NB_INSERTS );
        position.reserve( 4 * NB_INSERTS );
        RunResult result;
        const auto heap_before = heap_bytes();
        auto mesh = TriangulatedSurface3D::create();
        auto builder = TriangulatedSurfaceBuilder3D::create( *mesh );
        build_grid(
            [&]( const Point3D& point ) { builder->create_point( point ); },
            [&]( const std::array< index_t, 3 >& vertices ) {
                builder->create_triangle( vertices );
            } );
        builder->compute_polygon_adjacencies();
        // At the start, slot t holds triangle t and position[t] is t.
        for( index_t t = 0; t < mesh->nb_polygons(); t++ )
        {
            slots.push_back( t );
            position.push_back( t );
        }
        TriangulatedSurfaceEpsilonModifier3D modifier{ *mesh, *builder };
        const auto start = std::chrono::steady_clock::now();
        for( const auto& draw : all )
        {
            // Indexing the current slot list with the same draw keeps this run's choices aligned
            // with the reference run's.
            const auto slot = slot_of( draw, slots.size() );
            const auto triangle = slots[slot];
            const auto vertices = mesh->triangle_vertices( triangle );
            const auto point = mesh->point( vertices[0] ) * draw.weights[0]
                               + mesh->point( vertices[1] ) * draw.weights[1]
                               + mesh->point( vertices[2] ) * draw.weights[2];
            // If the polygon count does not grow, the insert created no triangle.
            const auto nb_before = mesh->nb_polygons();
            const auto info =
                modifier.insert_point_in_triangle( triangle, point );
            const auto nb_after = mesh->nb_polygons();
            // New triangles get NO_ID first; the loops below fill in their slots.
            position.resize( nb_after, NO_ID );
            if( nb_after == nb_before )
            {
                result.snapped++;
                continue;
            }
            // A plain split into three. The first new triangle takes the old slot and the next two
            // are appended. For example, with nb_before = 100 and slot 5, triangle 100 goes to
            // slot 5, and 101 and 102 go to the end of the list.
            if( info.split_edges.empty() )
            {
                // Piece k lies on old edge k.
                for( auto t = nb_before; t < nb_after; t++ )
                {
                    // The target is computed before push_back, so slots.size() is the index of the
                    // entry about to be appended.
                    const auto target = t == nb_before ? slot : slots.size();
                    if( t != nb_before )
                    {
                        slots.push_back( t );
                    }
                    slots[target] = t;
                    position[t] = static_cast< index_t >( target );
                }
                continue;
            }
            // Split edges mean the point landed on an edge, so neighbouring triangles were
            // replaced as well.
            result.snapped++;
            // The replaced triangles give up their slots to the pieces.
            std::vector< index_t > freed;
            // Setting position to NO_ID makes a triangle named in several split edges free its
            // slot only once.
            for( const auto& [created, old] : info.split_edges )
            {
                if( position[old.polygon] != NO_ID )
                {
                    freed.push_back( position[old.polygon] );
                    position[old.polygon] = NO_ID;
                }
            }
            // New pieces fill the freed slots, most recently freed first; any extra pieces are
            // appended, so the list grows by created minus replaced.
            for( auto t = nb_before; t < nb_after; t++ )
            {
                index_t target;
                if( !freed.empty() )
                {
                    target = freed.back();
                    freed.pop_back();
                }
                else
                {
                    target = static_cast< index_t >( slots.size() );
                    slots.push_back( t );
                }
                slots[target] = t;
                position[t] = target;
            }
        }
        // The timer stops before the memory and active-triangle measurements.
        result.seconds = seconds_since( start );
        result.bytes = heap_bytes() - heap_before
                       - double( slots.capacity() * sizeof( index_t ) )
                       - double( position.capacity() * sizeof( index_t ) );
        // nb_polygons also counts inactive triangles, so active ones are counted one by one.
        for( index_t t = 0; t < mesh->nb_polygons(); t++ )
        {
            result.active_triangles += mesh->is_polygon_active( t ) ? 1 : 0;
        }
        return result;
    }

    // Each slot holds a halfedge of its face, starting at the face's first vertex, so old[k] lines
    // up with edge k of the triangle in run_ours.
    RunResult run_reference( const std::vector< Draw >& all )
    {
        using Kernel = CGAL::Simple_cartesian< double >;
        using Mesh = CGAL::Surface_mesh< Kernel::Point_3 >;
        using Halfedge = Mesh::Halfedge_index;
        std::vector< Halfedge > slots;
        slots.reserve( 3 * NB_INSERTS );
        RunResult result;
        const auto heap_before = heap_bytes();
        Mesh mesh;
        std::vector< Mesh::Vertex_index > vertices;
        build_grid(
            [&]( const Point3D& point ) {
                vertices.push_back( mesh.add_vertex( { point.value( 0 ),
                    point.value( 1 ), point.value( 2 ) } ) );
            },
            [&]( const std::array< index_t, 3 >& triangle ) {
                const auto face = mesh.add_face( vertices[triangle[0]],
                    vertices[triangle[1]], vertices[triangle[2]] );
                // The halfedge from the triangle's first vertex.
                auto h = mesh.halfedge( face );
                // Walks around the face until the halfedge starts at the triangle's first vertex.
                while( mesh.source( h ) != vertices[triangle[0]] )
                {
                    h = mesh.next( h );
                }
                slots.push_back( h );
            } );
        // This vector is not part of the mesh, so its capacity is taken out of the memory figure.
        const auto vertices_bytes =
            double( vertices.capacity() * sizeof( Mesh::Vertex_index ) );
        const auto start = std::chrono::steady_clock::now();
        for( const auto& draw : all )
        {
            const auto slot = slot_of( draw, slots.size() );
            const std::array< Halfedge, 3 > old{ slots[slot],
                mesh.next( slots[slot] ),
                mesh.next( mesh.next( slots[slot] ) ) };
            const auto& p0 = mesh.point( mesh.source( old[0] ) );
            const auto& p1 = mesh.point( mesh.source( old[1] ) );
            const auto& p2 = mesh.point( mesh.source( old[2] ) );
            const auto& w = draw.weights;
            // The same barycentric combination as in run_ours, so both meshes get the same point.
            const Kernel::Point_3 point{ p0.x() * w[0] + p1.x() * w[1]
                                             + p2.x() * w[2],
                p0.y() * w[0] + p1.y() * w[1] + p2.y() * w[2],
                p0.z() * w[0] + p1.z() * w[1] + p2.z() * w[2] };
            // The returned halfedge points to the new vertex, whose position is set on the next
            // line.
            const auto to_new = CGAL::Euler::add_center_vertex( old[0], mesh );
            mesh.point( mesh.target( to_new ) ) = point;
            // The old halfedges bound the three pieces.
            slots[slot] = old[0];
            // Appended in the same order as in run_ours: the piece on edge 1, then the piece on
            // edge 2.
            slots.push_back( old[1] );
            slots.push_back( old[2] );
        }
        result.seconds = seconds_since( start );
        result.bytes = heap_bytes() - heap_before
                       - double( slots.capacity() * sizeof( Halfedge ) )
                       - vertices_bytes;
        // Counts the faces currently present in the mesh.
        result.active_triangles = double( mesh.number_of_faces() );
        return result;
    }

    // The draws are made once, outside the timed loop. Each iteration runs both meshes, and only
    // our seconds become the manual iteration time.
    void BM_InsertPointInTriangle( benchmark::State& state )
    {
        const auto all = draws();
        RunResult ours;
        RunResult reference;
        for( auto _ : state )
        {
            ours = run_ours( all );
            reference = run_reference( all );
            state.SetIterationTime( ours.seconds );
        }
        // The counters come from the last iteration; with one iteration, that is the only run.
        state.counters["inserts_per_s"] = double( NB_INSERTS ) / ours.seconds;
        state.counters["reference_inserts_per_s"] =
            double( NB_INSERTS ) / reference.seconds;
        state.counters["time_over_reference"] =
            ours.seconds / reference.seconds;
        state.counters["bytes_per_active_triangle"] =
            ours.bytes / ours.active_triangles;
        state.counters["reference_bytes_per_triangle"] =
            reference.bytes / reference.active_triangles;
        state.counters["active_triangles"] = ours.active_triangles;
        state.counters["snapped_inserts"] = ours.snapped;
    }
    // A single iteration performs all NB_INSERTS inserts. Manual time leaves out grid building and
    // the reference run.
    BENCHMARK( BM_InsertPointInTriangle )
        ->UseManualTime()
        ->Unit( benchmark::kMillisecond )
        ->Iterations( 1 );
} // namespace

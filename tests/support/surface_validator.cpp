/*
 * Runs soundness checks on one surface mesh and turns each fault into one sentence. SurfaceChecks
 * holds the mesh and a growing problem list. run walks every active polygon: it checks the
 * polygon's vertices, tallies how many active corners use each vertex, and checks each edge's twin
 * or border link. It then compares each tally with the mesh's own corner count. run_near does the
 * same on a small neighbourhood and takes the expected count from each vertex's fan instead of a
 * full tally. Both move the list out, so each SurfaceChecks serves a single run, and the free
 * functions build a fresh one per call.
 */
#include <support/internal/problems_assertion.hpp>
#include <support/surface_validator.hpp>

#include <algorithm>

#include <absl/strings/str_cat.h>

#include <lumbra/basic/lumbra_exception.hpp>

namespace
{
    using namespace morvel;

    template < index_t dimension >
    class SurfaceChecks
    {
    public:
        explicit SurfaceChecks( const SurfaceMesh< dimension >& mesh )
            : mesh_( mesh )
        {
        }

        std::vector< std::string > run()
        {
            // One tally per vertex, filled by check_vertices over active polygons only; a polygon
            // that names a vertex past the end skips its edge checks.
            std::vector< index_t > corners( mesh_.nb_vertices(), 0 );
            for( index_t p = 0; p < mesh_.nb_polygons(); p++ )
            {
                if( !mesh_.is_polygon_active( p ) )
                {
                    continue;
                }
                if( !check_vertices( p, corners ) )
                {
                    continue;
                }
                for( local_index_t e = 0; e < mesh_.nb_polygon_edges( p ); e++ )
                {
                    check_edge( { p, e } );
                }
            }
            for( index_t v = 0; v < mesh_.nb_vertices(); v++ )
            {
                check_vertex( v, corners[v] );
            }
            // The list is moved out, so this object is meant for one run only.
            return std::move( problems_ );
        }

        std::vector< std::string > run_near(
            std::span< const index_t > polygons )
        {
            // The given polygons plus every polygon across one of their edges; an inactive given
            // polygon stays in the list but adds no neighbours.
            std::vector< index_t > around;
            for( const auto p : polygons )
            {
                around.push_back( p );
                if( !mesh_.is_polygon_active( p ) )
                {
                    continue;
                }
                for( local_index_t e = 0; e < mesh_.nb_polygon_edges( p ); e++ )
                {
                    if( const auto adjacent =
                            mesh_.polygon_adjacent( { p, e } ) )
                    {
                        around.push_back( *adjacent );
                    }
                }
            }
            // Sorting, then erasing the tail left by std::unique, drops duplicates. For example,
            // two given triangles sharing an edge each list the other, which would otherwise be
            // checked, and reported, twice.
            std::sort( around.begin(), around.end() );
            around.erase(
                std::unique( around.begin(), around.end() ), around.end() );
            std::vector< index_t > vertices;
            // check_vertices needs a tally to fill; these counts are thrown away, because a
            // neighbourhood does not see every corner of its vertices.
            std::vector< index_t > unused( mesh_.nb_vertices(), 0 );
            for( const auto p : around )
            {
                // The list may hold ids the mesh does not have, so the bound is tested before the
                // polygon is read.
                if( p >= mesh_.nb_polygons() || !mesh_.is_polygon_active( p )
                    || !check_vertices( p, unused ) )
                {
                    continue;
                }
                for( local_index_t e = 0; e < mesh_.nb_polygon_edges( p ); e++ )
                {
                    check_edge( { p, e } );
                    // The corner at each edge index is that edge's first vertex, so gathering them
                    // over all edges collects every vertex of the polygon.
                    vertices.push_back( mesh_.polygon_vertex( { p, e } ) );
                }
            }
            std::sort( vertices.begin(), vertices.end() );
            vertices.erase( std::unique( vertices.begin(), vertices.end() ),
                vertices.end() );
            for( const auto v : vertices )
            {
                // The size of the fan from polygons_around_vertex stands in for the full tally
                // that run builds.
                check_vertex(
                    v, static_cast< index_t >(
                           mesh_.polygons_around_vertex( v ).size() ) );
            }
            return std::move( problems_ );
        }

    private:
        // Reports a vertex id past the end and returns false at once, so callers skip the polygon.
        // A repeated vertex is reported but still counted and does not stop the polygon: for
        // polygon (5, 7, 5), vertex 5 is reported once (i = 2 against j = 0), and corners[5] grows
        // by 2.
        bool check_vertices( index_t polygon, std::vector< index_t >& corners )
        {
            const auto vertices = mesh_.polygon_vertices( polygon );
            for( std::size_t i = 0; i < vertices.size(); i++ )
            {
                if( vertices[i] >= mesh_.nb_vertices() )
                {
                    problems_.push_back( absl::StrCat( "Polygon ", polygon,
                        " uses missing vertex ", vertices[i] ) );
                    return false;
                }
                for( std::size_t j = 0; j < i; j++ )
                {
                    if( vertices[i] == vertices[j] )
                    {
                        problems_.push_back( absl::StrCat( "Polygon ", polygon,
                            " uses vertex ", vertices[i], " twice" ) );
                    }
                }
                corners[vertices[i]]++;
            }
            return true;
        }

        // Checks an interior edge against its twin, or a border edge against its successor along
        // the border; each branch returns after its first problem, so an edge yields at most one
        // sentence.
        void check_edge( const PolygonEdge& edge )
        {
            const auto name =
                absl::StrCat( "Edge ", static_cast< index_t >( edge.edge ),
                    " of polygon ", edge.polygon );
            const auto start = mesh_.polygon_edge_vertex( edge, 0 );
            const auto end = mesh_.polygon_edge_vertex( edge, 1 );
            if( const auto adjacent = mesh_.polygon_adjacent( edge ) )
            {
                if( !mesh_.is_polygon_active( *adjacent ) )
                {
                    problems_.push_back( absl::StrCat( name,
                        " is adjacent to inactive polygon ", *adjacent ) );
                    return;
                }
                const auto twin = mesh_.polygon_adjacent_edge( edge );
                // The twin must exist and lead back to this polygon before its vertices are
                // compared, or the comparison would read an unrelated edge.
                if( !twin || mesh_.polygon_adjacent( *twin ) != edge.polygon )
                {
                    problems_.push_back( absl::StrCat( name,
                        " is adjacent to polygon ", *adjacent,
                        " which is not adjacent back along it" ) );
                    return;
                }
                // Consistent orientation: if this edge runs from a to b, its twin must run from b
                // to a.
                if( mesh_.polygon_edge_vertex( *twin, 0 ) != end
                    || mesh_.polygon_edge_vertex( *twin, 1 ) != start )
                {
                    problems_.push_back( absl::StrCat( name,
                        " runs the same way as its twin in polygon ",
                        twin->polygon ) );
                }
                return;
            }
            // next_on_border may throw a LumbraException; catching it makes the failure one more
            // problem instead of ending the validation.
            try
            {
                const auto next = mesh_.next_on_border( edge );
                if( !mesh_.is_edge_on_border( next )
                    || mesh_.polygon_edge_vertex( next, 0 ) != end )
                {
                    problems_.push_back( absl::StrCat( name,
                        " has a border successor that is not a border edge "
                        "starting at vertex ",
                        end ) );
                }
            }
            catch( const LumbraException& error )
            {
                problems_.push_back( absl::StrCat(
                    name, " has no border successor: ", error.what() ) );
            }
        }

        // First compares the mesh's corner count with the expected count. A vertex that some
        // corner uses must also have a seed corner in an active polygon that really holds this
        // vertex. An expected count of 0 skips the seed test, since nothing uses the vertex.
        void check_vertex( index_t vertex, index_t corners )
        {
            if( mesh_.nb_vertex_corners( vertex ) != corners )
            {
                problems_.push_back( absl::StrCat( "Vertex ", vertex,
                    " counts ", mesh_.nb_vertex_corners( vertex ),
                    " active corners but ", corners, " use it" ) );
            }
            if( corners == 0 )
            {
                return;
            }
            const auto seed = mesh_.seed_polygon_vertex( vertex );
            if( !seed || !mesh_.is_polygon_active( seed->polygon )
                || mesh_.polygon_vertex( *seed ) != vertex )
            {
                problems_.push_back( absl::StrCat( "Vertex ", vertex,
                    " is used by active polygons but has no active seed" ) );
            }
        }

        const SurfaceMesh< dimension >& mesh_;
        std::vector< std::string > problems_;
    };
} // namespace

namespace morvel::test
{

    // A fresh SurfaceChecks per call, so no problems carry over between meshes.
    template < index_t dimension >
    std::vector< std::string > validate_surface(
        const SurfaceMesh< dimension >& mesh )
    {
        return SurfaceChecks< dimension >{ mesh }.run();
    }

    template < index_t dimension >
    std::vector< std::string > validate_surface_near(
        const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > polygons )
    {
        return SurfaceChecks< dimension >{ mesh }.run_near( polygons );
    }

    template < index_t dimension >
    ::testing::AssertionResult surface_is_valid(
        const SurfaceMesh< dimension >& mesh )
    {
        return detail::problems_assertion(
            validate_surface( mesh ), "surface" );
    }

    template < index_t dimension >
    ::testing::AssertionResult surface_is_valid_near(
        const SurfaceMesh< dimension >& mesh,
        std::span< const index_t > polygons )
    {
        return detail::problems_assertion(
            validate_surface_near( mesh, polygons ), "surface" );
    }

    // The templates are defined in this source, so they are instantiated here for 2D and 3D
    // meshes; other dimensions would fail to link.
    template std::vector< std::string > validate_surface_near(
        const SurfaceMesh< 2 >&, std::span< const index_t > );
    template std::vector< std::string > validate_surface_near(
        const SurfaceMesh< 3 >&, std::span< const index_t > );
    template ::testing::AssertionResult surface_is_valid_near(
        const SurfaceMesh< 2 >&, std::span< const index_t > );
    template ::testing::AssertionResult surface_is_valid_near(
        const SurfaceMesh< 3 >&, std::span< const index_t > );

    template std::vector< std::string > validate_surface(
        const SurfaceMesh< 2 >& );
    template std::vector< std::string > validate_surface(
        const SurfaceMesh< 3 >& );
    template ::testing::AssertionResult surface_is_valid(
        const SurfaceMesh< 2 >& );
    template ::testing::AssertionResult surface_is_valid(
        const SurfaceMesh< 3 >& );
} // namespace morvel::test

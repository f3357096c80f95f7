#include <fenwold/solid/internal/tetgen_mesher.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include <absl/container/flat_hash_map.h>

#include <fenwold/solid/internal/generator_assertions.hpp>
#include <fenwold/solid/internal/hole_points.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/predicates.hpp>

// The library is built to throw its integer error codes instead of leaving
// the process; its inline helpers must be compiled the same way here.
#define TETLIBRARY
#include <tetgen.h>

namespace
{
    using namespace morvel;

    /// The generator sets global error bounds from each input's extent
    /// before it runs, and fills tables shared by every run: one call at a
    /// time.
    std::mutex& generator_mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::string error_reason( int code )
    {
        switch( code )
        {
        case 1:
            return "the tetrahedral generator ran out of memory";
        case 2:
            return "the tetrahedral generator met an internal error";
        case 3:
            return "its boundary surfaces intersect each other";
        case 4:
            return "its boundary has a feature smaller than the tetrahedral "
                   "generator's tolerance";
        case 5:
            return "two facets of its boundary are too close to each other";
        case 10:
            return "the tetrahedral generator found an error in its boundary";
        default:
            return absl::StrCat(
                "the tetrahedral generator failed with error code ", code );
        }
    }

    void fill_input( tetgenio& in, std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        std::span< const double > sizes, std::span< const Point3D > holes )
    {
        in.firstnumber = 0;
        in.numberofpoints = static_cast< int >( points.size() );
        in.pointlist = new REAL[3 * points.size()];
        in.numberofpointmtrs = 1;
        in.pointmtrlist = new REAL[points.size()];
        for( std::size_t p = 0; p < points.size(); p++ )
        {
            for( local_index_t c = 0; c < 3; c++ )
            {
                in.pointlist[3 * p + c] = points[p].value( c );
            }
            in.pointmtrlist[p] = detail::SIZE_TO_CIRCUMRADIUS * sizes[p];
        }
        in.numberoffacets = static_cast< int >( triangles.size() );
        in.facetlist = new tetgenio::facet[triangles.size()];
        for( std::size_t t = 0; t < triangles.size(); t++ )
        {
            auto& facet = in.facetlist[t];
            tetgenio::init( &facet );
            facet.numberofpolygons = 1;
            facet.polygonlist = new tetgenio::polygon[1];
            auto& polygon = facet.polygonlist[0];
            tetgenio::init( &polygon );
            polygon.numberofvertices = 3;
            polygon.vertexlist = new int[3];
            for( local_index_t v = 0; v < 3; v++ )
            {
                polygon.vertexlist[v] = static_cast< int >( triangles[t][v] );
            }
        }
        // The generator removes the tetrahedra it reaches from each hole
        // point without crossing a facet, before it refines.
        in.numberofholes = static_cast< int >( holes.size() );
        in.holelist = holes.empty() ? nullptr : new REAL[3 * holes.size()];
        for( std::size_t h = 0; h < holes.size(); h++ )
        {
            for( local_index_t c = 0; c < 3; c++ )
            {
                in.holelist[3 * h + c] = holes[h].value( c );
            }
        }
    }

    std::array< index_t, 3 > sorted_face( index_t a, index_t b, index_t c )
    {
        std::array< index_t, 3 > face{ a, b, c };
        std::sort( face.begin(), face.end() );
        return face;
    }

    /// Every boundary triangle is the facet of exactly one tetrahedron that
    /// has no neighbour, every facet without a neighbour is one of them, and
    /// neighbours name each other. Only the boundary triangles are hashed:
    /// the interior facets are checked through the neighbours.
    bool keeps_boundary( const detail::TetrahedralMesh& mesh,
        std::span< const std::array< index_t, 3 > > triangles )
    {
        absl::flat_hash_map< std::array< index_t, 3 >, bool > matched;
        matched.reserve( triangles.size() );
        for( const auto& triangle : triangles )
        {
            matched.emplace(
                sorted_face( triangle[0], triangle[1], triangle[2] ), false );
        }
        std::size_t nb_border_faces = 0;
        for( std::size_t t = 0; t < mesh.tetrahedra.size(); t++ )
        {
            const auto& tetrahedron = mesh.tetrahedra[t];
            for( local_index_t f = 0; f < 4; f++ )
            {
                const auto adjacent = mesh.adjacents[t][f];
                if( adjacent != NO_ID )
                {
                    const auto& back = mesh.adjacents[adjacent];
                    if( std::find( back.begin(), back.end(), t ) == back.end() )
                    {
                        return false;
                    }
                    continue;
                }
                nb_border_faces++;
                const auto found = matched.find( sorted_face(
                    tetrahedron[( f + 1 ) % 4], tetrahedron[( f + 2 ) % 4],
                    tetrahedron[( f + 3 ) % 4] ) );
                if( found == matched.end() || found->second )
                {
                    return false;
                }
                found->second = true;
            }
        }
        return nb_border_faces == triangles.size()
               && matched.size() == triangles.size();
    }

    /// The facet of `tetrahedron` whose three corners are corners of
    /// `other`: the local index of the one corner `other` lacks, NO_LID
    /// when they do not share exactly one facet.
    local_index_t shared_facet(
        const std::array< index_t, 4 >& tetrahedron, const int* other )
    {
        local_index_t facet = NO_LID;
        for( local_index_t k = 0; k < 4; k++ )
        {
            if( std::find(
                    other, other + 4, static_cast< int >( tetrahedron[k] ) )
                == other + 4 )
            {
                if( facet != NO_LID )
                {
                    return NO_LID;
                }
                facet = k;
            }
        }
        return facet;
    }

    /// The generator's neighbours, placed at the facet each one shares
    /// (whatever order the generator lists them in); a neighbour sharing
    /// no facet is left out, which the boundary check then refuses.
    void read_adjacents( const tetgenio& out, detail::TetrahedralMesh& mesh )
    {
        const auto nb_corners = out.numberofcorners;
        mesh.adjacents.assign( mesh.tetrahedra.size(),
            std::array< index_t, 4 >{ NO_ID, NO_ID, NO_ID, NO_ID } );
        if( out.neighborlist == nullptr )
        {
            return;
        }
        for( std::size_t t = 0; t < mesh.tetrahedra.size(); t++ )
        {
            for( local_index_t k = 0; k < 4; k++ )
            {
                const auto neighbour = out.neighborlist[4 * t + k];
                if( neighbour < 0 || neighbour >= out.numberoftetrahedra )
                {
                    continue;
                }
                const auto facet = shared_facet( mesh.tetrahedra[t],
                    out.tetrahedronlist
                        + std::ptrdiff_t{ nb_corners } * neighbour );
                if( facet != NO_LID )
                {
                    mesh.adjacents[t][facet] =
                        static_cast< index_t >( neighbour );
                }
            }
        }
    }

    detail::TetrahedralMesh read_output( const tetgenio& out,
        std::span< const Point3D > points, std::string_view context )
    {
        detail::TetrahedralMesh mesh;
        mesh.points.reserve( static_cast< std::size_t >( out.numberofpoints ) );
        for( int p = 0; p < out.numberofpoints; p++ )
        {
            mesh.points.push_back( Point3D{ { out.pointlist[3 * p],
                out.pointlist[3 * p + 1], out.pointlist[3 * p + 2] } } );
        }
        // The boundary points must come back first and unmoved: the
        // callers tie them to the surfaces' vertices by index.
        if( mesh.points.size() < points.size()
            || !std::equal(
                points.begin(), points.end(), mesh.points.begin() ) )
        {
            throw lumbra_exception( context,
                ": the tetrahedral generator moved, merged or dropped "
                "boundary points" );
        }
        mesh.tetrahedra.reserve(
            static_cast< std::size_t >( out.numberoftetrahedra ) );
        const auto nb_corners = out.numberofcorners;
        for( int t = 0; t < out.numberoftetrahedra; t++ )
        {
            std::array< index_t, 4 > tetrahedron;
            for( local_index_t v = 0; v < 4; v++ )
            {
                tetrahedron[v] = static_cast< index_t >(
                    out.tetrahedronlist[nb_corners * t + v] );
            }
            const auto sign = tetrahedron_volume_sign(
                mesh.points[tetrahedron[0]], mesh.points[tetrahedron[1]],
                mesh.points[tetrahedron[2]], mesh.points[tetrahedron[3]] );
            if( sign == Side::zero )
            {
                throw lumbra_exception( context,
                    ": the tetrahedral generator made a flat tetrahedron at ",
                    mesh.points[tetrahedron[0]].string() );
            }
            if( sign == Side::negative )
            {
                std::swap( tetrahedron[2], tetrahedron[3] );
            }
            mesh.tetrahedra.push_back( tetrahedron );
        }
        read_adjacents( out, mesh );
        return mesh;
    }

    /// Whether every point lies in the plane of the first triangle, decided
    /// exactly. The generator asserts (ending the process) on points without
    /// extent along an axis, and crashes on points that all lie in one
    /// tilted plane.
    bool encloses_no_volume( std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles )
    {
        if( triangles.empty() )
        {
            return true;
        }
        const auto& a = points[triangles.front()[0]];
        const auto& b = points[triangles.front()[1]];
        const auto& c = points[triangles.front()[2]];
        return std::all_of(
            points.begin(), points.end(), [&a, &b, &c]( const Point3D& point ) {
                return tetrahedron_volume_sign( a, b, c, point ) == Side::zero;
            } );
    }
} // namespace

namespace morvel::detail
{
    TetrahedralMesh tetrahedralize_closed_boundary(
        std::span< const Point3D > points,
        std::span< const std::array< index_t, 3 > > triangles,
        std::span< const double > sizes, std::string_view context )
    {
        if( encloses_no_volume( points, triangles ) )
        {
            throw lumbra_exception(
                context, ": its boundary is flat and encloses no volume" );
        }
        const auto holes = hole_points( points, triangles );
        tetgenio in;
        fill_input( in, points, triangles, sizes, holes );
        tetgenbehavior behavior;
        char switches[sizeof( detail::GENERATOR_SWITCHES )];
        std::memcpy( switches, detail::GENERATOR_SWITCHES,
            sizeof( detail::GENERATOR_SWITCHES ) );
        if( !behavior.parse_commandline( switches ) )
        {
            throw lumbra_exception(
                context, ": the tetrahedral generator refused its settings" );
        }
        tetgenio out;
        {
            const std::lock_guard< std::mutex > lock{ generator_mutex() };
            try
            {
                const GeneratorCallScope scope;
                tetrahedralize( &behavior, &in, &out );
            }
            catch( const int code )
            {
                throw lumbra_exception( context, ": ", error_reason( code ) );
            }
        }
        auto mesh = read_output( out, points, context );
        if( !keeps_boundary( mesh, triangles ) )
        {
            throw lumbra_exception( context,
                ": the tetrahedral mesh does not have the boundary triangles "
                "as its boundary" );
        }
        return mesh;
    }
} // namespace morvel::detail

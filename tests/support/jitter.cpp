/*
 * Moves every vertex of every component mesh of a BRep or Section by an offset computed only from
 * the vertex's position and a seed. It also detects surfaces in which adjacent polygons face
 * opposite sides. There are two offset functions: offset, used by jitter_model, and replay_offset,
 * used by jitter_model_by_hash. jitter_components applies either one to corners, lines, surfaces
 * and, for a BRep, blocks, through the model's builder. has_folded_surface walks the active
 * polygons of each surface with their neighbours and compares their sides with faces_opposite.
 */
#include <support/jitter.hpp>

#include <cmath>
#include <cstdint>
#include <type_traits>

#include <lumbra/geometry/normal.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section_builder.hpp>

namespace
{
    using morvel::index_t;

    // Alternating xor-shifts and multiplications spread every input bit over the whole 64-bit
    // word, so nearby inputs, such as positions one rounding step apart, give unrelated outputs.
    std::uint64_t mix( std::uint64_t value )
    {
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdULL;
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ULL;
        value ^= value >> 33;
        return value;
    }

    // The position is rounded to 1e-9 before hashing, so two vertices at
    // one position (to the last bits of their coordinates) get one offset.
    template < index_t dimension >
    morvel::Point< dimension > offset( const morvel::Point< dimension >& point,
        double amplitude, unsigned long seed )
    {
        // The seed is mixed in first and then each rounded coordinate in turn, so the hash depends
        // on the seed and on every axis.
        std::uint64_t hash = mix( seed + 0x9e3779b97f4a7c15ULL );
        for( index_t axis = 0; axis < dimension; axis++ )
        {
            const auto rounded = static_cast< std::int64_t >(
                std::llround( point.value( axis ) * 1e9 ) );
            hash = mix( hash ^ static_cast< std::uint64_t >( rounded ) );
        }
        morvel::Point< dimension > result;
        for( index_t axis = 0; axis < dimension; axis++ )
        {
            // Re-mixing with axis + 1 gives each axis its own value from the single position hash.
            hash = mix( hash + axis + 1 );
            // The top 53 bits scaled by 2^-53 fill a double's mantissa exactly. 2 * unit - 1 then
            // lies in [-1, 1), so with unit 0.75 and amplitude 0.01 the axis moves by 0.005.
            const auto unit =
                static_cast< double >( hash >> 11 ) * 0x1.0p-53; // [0, 1)
            result.set_value( axis, amplitude * ( 2 * unit - 1 ) );
        }
        return result;
    }

    // The offset of jitter_model_by_hash, the stress runs' jitter: a hash
    // of the position, rounded to 1e-7, and the seed gives each coordinate
    // in [-1, 1].
    template < index_t dimension >
    morvel::Point< dimension > replay_offset(
        const morvel::Point< dimension >& point, unsigned long seed )
    {
        // Every constant and step here fixes the offsets that the recorded stress-run seeds
        // reproduce. Changing any of them changes every offset, and the recorded runs would no
        // longer replay.
        unsigned long hash = 1469598103934665603UL ^ seed;
        for( index_t axis = 0; axis < dimension; axis++ )
        {
            const auto rounded = static_cast< long long >(
                std::llround( point.value( axis ) * 1e7 ) );
            hash ^= static_cast< unsigned long >( rounded )
                    + 0x9e3779b97f4a7c15UL + ( hash << 6 ) + ( hash >> 2 );
            hash *= 1099511628211UL;
        }
        morvel::Point< dimension > result;
        for( index_t axis = 0; axis < dimension; axis++ )
        {
            hash ^= hash >> 33;
            hash *= 0xff51afd7ed558ccdUL;
            hash ^= hash >> 33;
            // The remainder lies in [0, 2000000], so the coordinate lies in [-1, 1] with both ends
            // reachable; for example, a remainder of 1500000 gives 0.5. The caller applies the
            // amplitude.
            result.set_value(
                axis, static_cast< double >( hash % 2000001 ) / 1e6 - 1. );
        }
        return result;
    }

    template < typename Mesh, typename MeshBuilder, typename Offset >
    void move_vertices(
        const Mesh& mesh, MeshBuilder& builder, const Offset& offset_of )
    {
        // The offset is computed from the position before the move, so each vertex moves once, by
        // an amount set only by where it started.
        for( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
        {
            const auto& point = mesh.point( vertex );
            builder.set_point( vertex, point + offset_of( point ) );
        }
    }

    template < typename Model, typename Builder, typename Offset >
    void jitter_components(
        const Model& model, Builder& builder, const Offset& offset_of )
    {
        // One offset function serves every component, so corner, line and surface vertices at one
        // position move alike and stay tied.
        for( const auto& corner : model.corners() )
        {
            move_vertices( corner.mesh(),
                *builder.corner_mesh_builder( corner.id() ), offset_of );
        }
        for( const auto& line : model.lines() )
        {
            move_vertices( line.mesh(), *builder.line_mesh_builder( line.id() ),
                offset_of );
        }
        for( const auto& surface : model.surfaces() )
        {
            move_vertices( surface.mesh(),
                *builder.surface_mesh_builder( surface.id() ), offset_of );
        }
        // Only a BRep has blocks; for a Section this branch is discarded at compile time.
        if constexpr( std::is_same_v< Model, morvel::BRep > )
        {
            for( const auto& block : model.blocks() )
            {
                move_vertices( block.mesh(),
                    *builder.block_mesh_builder( block.id() ), offset_of );
            }
        }
    }

    /// Signed area of a 2D polygon, from the fan of its first vertex.
    double signed_area( const morvel::SurfaceMesh< 2 >& mesh, index_t polygon )
    {
        // The fan triangles (first, v - 1, v) for v from 2 sum to the polygon's signed area. A
        // triangle has a single term, so its sign follows its vertex order.
        const auto& first = mesh.point( mesh.polygon_vertex( { polygon, 0 } ) );
        double result = 0;
        for( morvel::local_index_t v = 2;
             v < mesh.nb_polygon_vertices( polygon ); v++ )
        {
            result += morvel::triangle_signed_area( morvel::Triangle2D{ first,
                mesh.point( mesh.polygon_vertex( { polygon, v - 1U } ) ),
                mesh.point( mesh.polygon_vertex( { polygon, v } ) ) } );
        }
        return result;
    }

    /// The two polygons face opposite sides: in 3D their normals make an
    /// angle above 90 degrees, in 2D their signed areas have opposite
    /// signs. A polygon without area faces no side.
    template < index_t dimension >
    bool faces_opposite( const morvel::SurfaceMesh< dimension >& mesh,
        index_t polygon, index_t other )
    {
        if constexpr( dimension == 3 )
        {
            // polygon_normal returns an optional, and when either polygon has no normal the pair
            // does not count as opposite.
            const auto a = mesh.polygon_normal( polygon );
            const auto b = mesh.polygon_normal( other );
            return a && b && a->dot( *b ) < 0;
        }
        else
        {
            // A zero area makes the product 0, so a degenerate polygon never counts as folded.
            return signed_area( mesh, polygon ) * signed_area( mesh, other )
                   < 0;
        }
    }

    template < index_t dimension, typename Model >
    bool has_folded_surface( const Model& model )
    {
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( index_t polygon = 0; polygon < mesh.nb_polygons(); polygon++ )
            {
                if( !mesh.is_polygon_active( polygon ) )
                {
                    continue;
                }
                for( morvel::local_index_t e = 0;
                     e < mesh.nb_polygon_edges( polygon ); e++ )
                {
                    const auto other = mesh.polygon_adjacent( { polygon, e } );
                    // The test other > polygon visits each adjacent pair once, from its lower
                    // index; an inactive neighbour is skipped just like an inactive polygon.
                    if( other && *other > polygon
                        && mesh.is_polygon_active( *other )
                        && faces_opposite( mesh, polygon, *other ) )
                    {
                        // One opposite pair is enough, so the walk stops at the first one found.
                        return true;
                    }
                }
            }
        }
        return false;
    }
} // namespace

namespace morvel::test
{
    void jitter_model( BRep& model, double amplitude, unsigned long seed )
    {
        // The builder edits the model in place through its component mesh builders.
        BRepBuilder builder{ model };
        jitter_components( model, builder, [&]( const Point3D& point ) {
            return offset< 3 >( point, amplitude, seed );
        } );
    }

    void jitter_model( Section& model, double amplitude, unsigned long seed )
    {
        SectionBuilder builder{ model };
        jitter_components( model, builder, [&]( const Point2D& point ) {
            return offset< 2 >( point, amplitude, seed );
        } );
    }

    void jitter_model_by_hash(
        BRep& model, double amplitude, unsigned long seed )
    {
        BRepBuilder builder{ model };
        jitter_components( model, builder, [&]( const Point3D& point ) {
            // replay_offset gives a value in [-1, 1] per coordinate; scaling the whole offset
            // point by amplitude sets its size.
            return replay_offset< 3 >( point, seed ) * amplitude;
        } );
    }

    void jitter_model_by_hash(
        Section& model, double amplitude, unsigned long seed )
    {
        SectionBuilder builder{ model };
        jitter_components( model, builder, [&]( const Point2D& point ) {
            return replay_offset< 2 >( point, seed ) * amplitude;
        } );
    }

    bool has_folded_surface( const BRep& model )
    {
        // The leading :: names the template in the unnamed namespace. Without it, lookup would
        // stop at these morvel::test overloads, which take no template argument.
        return ::has_folded_surface< 3 >( model );
    }

    bool has_folded_surface( const Section& model )
    {
        return ::has_folded_surface< 2 >( model );
    }
} // namespace morvel::test

/*
 * Meshes the blocks of a model, each in its own pool task: a task gathers the block's closed
 * boundary, takes one metric size per boundary point and calls the tetrahedral generator. It then
 * builds a solid from the generator's points, tetrahedra and neighbours. Only after every task has
 * finished are the meshes installed, one block after another. Installing ties each boundary vertex
 * to the unique vertex of the surface vertex it stands for, and gives every inner vertex a new
 * unique vertex.
 */
#include <fenwold/solid/mesh_blocks.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <fenwold/solid/internal/block_boundary.hpp>
#include <fenwold/solid/internal/tetgen_mesher.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/tetrahedral_solid_builder.hpp>
#include <task/async/task.hpp>

namespace
{
    using namespace morvel;

    /// One block's new mesh, built in a pool task, waiting to be installed.
    struct MeshedBlock
    {
        std::unique_ptr< TetrahedralSolid3D > mesh;
        /// The surface vertex each boundary vertex (the first ones of the
        /// mesh) stands for.
        std::vector< ComponentMeshVertex > boundary_sources;
    };

    // One size per boundary point, in the order of the points, since the generator reads the size
    // of point p at index p.
    std::vector< double > boundary_sizes( const detail::BlockBoundary& boundary,
        const Metric< 3 >& metric, const Block3D& block )
    {
        std::vector< double > sizes;
        sizes.reserve( boundary.points.size() );
        for( const auto& point : boundary.points )
        {
            const auto size = metric.metric( point );
            // The negated comparison also rejects NaN, for which every comparison is false;
            // isfinite rejects infinity. So 0, -1, NaN and infinity all throw.
            if( !( size > 0. ) || !std::isfinite( size ) )
            {
                throw lumbra_exception( "[mesh_blocks] Metric value ", size,
                    " at ", point.string(), " in Block ", block.id().string(),
                    " is not a positive length" );
            }
            sizes.push_back( size );
        }
        return sizes;
    }

    MeshedBlock mesh_block(
        const BRep& model, const Block3D& block, const Metric< 3 >& metric )
    {
        auto boundary = detail::gather_block_boundary( model, block );
        const auto sizes = boundary_sizes( boundary, metric, block );
        const auto tetrahedra =
            detail::tetrahedralize_closed_boundary( boundary.points,
                boundary.triangles, sizes, detail::block_text( block ) );
        MeshedBlock meshed{ TetrahedralSolid3D::create(),
            std::move( boundary.sources ) };
        TetrahedralSolidBuilder3D builder{ *meshed.mesh };
        // Points are created in the generator's order, so vertex v of the solid is the generator's
        // point v. The boundary points come first, which lets install() pair vertex v with
        // boundary_sources[v].
        for( const auto& point : tetrahedra.points )
        {
            builder.create_point( point );
        }
        for( const auto& tetrahedron : tetrahedra.tetrahedra )
        {
            builder.create_tetrahedron( tetrahedron );
        }
        // The generator's neighbours, checked symmetric and sharing their
        // facets, spare a search for matching facets over the whole mesh.
        for( index_t t = 0; t < tetrahedra.adjacents.size(); t++ )
        {
            for( local_index_t f = 0; f < 4; f++ )
            {
                const auto adjacent = tetrahedra.adjacents[t][f];
                if( adjacent != NO_ID )
                {
                    // The pair names facet f of tetrahedron t, the facet opposite its corner f, as
                    // in the generator's adjacents.
                    builder.set_polyhedron_adjacent( { t, f }, adjacent );
                }
            }
        }
        return meshed;
    }

    void install( const BRep& model, BRepBuilder& builder, const Block3D& block,
        MeshedBlock meshed )
    {
        // Read before the mesh is moved into the builder, after which meshed.mesh no longer holds
        // it.
        const auto nb_vertices = meshed.mesh->nb_vertices();
        const auto nb_boundary =
            static_cast< index_t >( meshed.boundary_sources.size() );
        builder.update_block_mesh( block.id(), std::move( meshed.mesh ) );
        const auto& block_id = block.component_id();
        for( index_t v = 0; v < nb_boundary; v++ )
        {
            const auto& source = meshed.boundary_sources[v];
            // Blocks are installed one at a time. A surface vertex that an earlier block, or the
            // model, already tied to a unique vertex keeps it, so blocks sharing a surface share
            // those vertices.
            auto unique = model.unique_vertex( source );
            if( unique == NO_ID )
            {
                unique = builder.create_unique_vertex();
                builder.set_unique_vertex( source, unique );
            }
            builder.set_unique_vertex( { block_id, v }, unique );
        }
        // With no inner points there is nothing to create.
        if( nb_vertices == nb_boundary )
        {
            return;
        }
        // The inner vertices get one consecutive range. For example, with 10 vertices and 6 on the
        // boundary, 4 unique vertices are created, and vertex 6 gets first while vertex 9 gets
        // first + 3.
        const auto first =
            builder.create_unique_vertices( nb_vertices - nb_boundary );
        for( index_t v = nb_boundary; v < nb_vertices; v++ )
        {
            builder.set_unique_vertex(
                { block_id, v }, first + v - nb_boundary );
        }
    }

    void mesh_listed_blocks( const BRep& model, BRepBuilder& builder,
        const Metric< 3 >& metric, const std::vector< const Block3D* >& blocks )
    {
        std::vector< async::Task< MeshedBlock > > tasks;
        tasks.reserve( blocks.size() );
        for( const auto* block : blocks )
        {
            // Tasks only read the model and metric, which stay referenced until get_all below
            // returns in this function; the builder is used only afterwards, on this thread.
            tasks.push_back( async::spawn( [&model, &metric, block] {
                return mesh_block( model, *block, metric );
            } ) );
        }
        // Nothing is installed before every block has its mesh, so that a
        // failure leaves the model as it was.
        auto meshed = async::get_all( std::move( tasks ) );
        for( std::size_t b = 0; b < blocks.size(); b++ )
        {
            install( model, builder, *blocks[b], std::move( meshed[b] ) );
        }
    }
} // namespace

namespace morvel
{
    void mesh_blocks(
        const BRep& model, BRepBuilder& builder, const Metric< 3 >& metric )
    {
        std::vector< const Block3D* > blocks;
        for( const auto& block : model.blocks() )
        {
            blocks.push_back( &block );
        }
        mesh_listed_blocks( model, builder, metric, blocks );
    }

    void mesh_blocks( const BRep& model, BRepBuilder& builder,
        const Metric< 3 >& metric, std::span< const uuid > blocks )
    {
        std::vector< const Block3D* > listed;
        absl::flat_hash_set< uuid > seen;
        for( const auto& id : blocks )
        {
            // A repeated id is listed once, at its first occurrence, so no block is meshed or
            // installed twice.
            if( seen.insert( id ).second )
            {
                listed.push_back( &model.block( id ) );
            }
        }
        mesh_listed_blocks( model, builder, metric, listed );
    }
} // namespace morvel

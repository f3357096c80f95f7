/*
 * Tests `mesh_blocks`, which fills the blocks of a BRep with tetrahedra sized by a 3D metric,
 * writing through a BRepBuilder. Successful runs are checked against the model's boundary
 * surfaces. The tetrahedra must have positive volumes summing to the enclosed volume, and their
 * border facets must match the surface triangles once both are mapped to unique vertices. Interior
 * edges must follow the metric, surfaces must stay exactly as they were, and results must not
 * depend on the threads. Failing runs must throw a LumbraException naming the block and leave the
 * snapshot taken by `model_state` unchanged. Small builders make the broken, flat, gridded, nearly
 * flat and multi-shell boundaries these cases need.
 */
#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/solid/common.hpp>
#include <fenwold/solid/mesh_blocks.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/singleton.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <task/async/parallel.hpp>
#include <task/async/thread_limit.hpp>

#include <support/fixtures.hpp>
#include <support/model_validator.hpp>
#include <support/tetrahedra_figures.hpp>

namespace morvel
{
    namespace
    {
        using Triple = std::array< index_t, 3 >;

        // Puts a triangle's vertices in increasing order, so a triangle matches whatever corner it
        // starts from and whichever way it turns: (7, 2, 5), (5, 7, 2) and (2, 5, 7) all become
        // (2, 5, 7).
        Triple sorted( Triple triple )
        {
            std::sort( triple.begin(), triple.end() );
            return triple;
        }

        // A sixth of the triple product of the edges from `p[0]`. With p0 at the origin and the
        // others on the three unit axes, (1,0,0)·((0,1,0)×(0,0,1)) = 1 gives 1/6; swapping any two
        // of p1, p2, p3 flips the sign.
        double signed_volume( const std::array< Point3D, 4 >& p )
        {
            const Vector3D a{ p[0], p[1] };
            const Vector3D b{ p[0], p[2] };
            const Vector3D c{ p[0], p[3] };
            return a.dot( b.cross( c ) ) / 6.;
        }

        /// What a surface is made of: points, triangles and ties.
        struct SurfaceState
        {
            std::vector< Point3D > points;
            std::vector< Triple > triangles;
            // The unique vertex of each mesh vertex, in vertex order.
            std::vector< index_t > unique_vertices;

            // Defaulted equality compares every field, so any moved point, changed triangle or
            // retied vertex makes two states differ.
            bool operator==( const SurfaceState& ) const = default;
        };

        std::vector< SurfaceState > surface_states( const BRep& model )
        {
            std::vector< SurfaceState > states;
            for( const auto& surface : model.surfaces() )
            {
                auto& state = states.emplace_back();
                const auto& mesh = surface.mesh();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    state.points.push_back( mesh.point( v ) );
                    state.unique_vertices.push_back(
                        model.unique_vertex( { surface.component_id(), v } ) );
                }
                // All polygons are listed in their stored order, with no check of whether they are
                // active.
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    const auto v = mesh.polygon_vertices( p );
                    state.triangles.push_back( { v[0], v[1], v[2] } );
                }
            }
            return states;
        }

        /// Unique-vertex triples of the active triangles of the block's
        /// boundary surfaces, and of the facets of the block mesh without
        /// a neighbour: the same multiset when the block is bounded exactly
        /// by its surfaces.
        std::multiset< Triple > surface_triples(
            const BRep& model, const Block3D& block )
        {
            // A multiset, not a set: a triangle listed by two boundary surfaces, as in a block
            // closed by two copies of one surface, counts twice and must then appear as two border
            // facets.
            std::multiset< Triple > triples;
            for( const auto& surface : model.boundaries( block ) )
            {
                const auto& mesh = surface.mesh();
                for( index_t p = 0; p < mesh.nb_polygons(); p++ )
                {
                    if( !mesh.is_polygon_active( p ) )
                    {
                        continue;
                    }
                    Triple triple;
                    for( local_index_t c = 0; c < 3; c++ )
                    {
                        // Mapped to unique vertices because the block mesh numbers its vertices on
                        // its own; only the shared unique ids make its facets comparable with the
                        // surface triangles.
                        triple[c] =
                            model.unique_vertex( { surface.component_id(),
                                mesh.polygon_vertex( { p, c } ) } );
                    }
                    triples.insert( sorted( triple ) );
                }
            }
            return triples;
        }

        std::multiset< Triple > border_facet_triples(
            const BRep& model, const Block3D& block )
        {
            std::multiset< Triple > triples;
            const auto& mesh = block.mesh();
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                for( local_index_t f = 0; f < 4; f++ )
                {
                    // Only facets with no neighbouring tetrahedron can lie on the boundary; inner
                    // facets are shared and skipped.
                    if( !mesh.is_polyhedron_facet_on_border( { t, f } ) )
                    {
                        continue;
                    }
                    auto triple = mesh.polyhedron_facet_vertices( { t, f } );
                    for( auto& v : triple )
                    {
                        v = model.unique_vertex( { block.component_id(), v } );
                    }
                    // Sorted like the surface triples, so the comparison ignores both corner order
                    // and which way a facet turns.
                    triples.insert( sorted( triple ) );
                }
            }
            return triples;
        }

        /// The tetrahedron edges, as pairs of block mesh vertices, that are
        /// not edges of the boundary surfaces: those are the mesher's
        /// choice, the others the surfaces' own.
        std::vector< std::pair< index_t, index_t > > interior_edges(
            const BRep& model, const Block3D& block )
        {
            // The surface edges, keyed by unique vertex. Since each triple is sorted, each of its
            // three pairs is already (smaller, larger).
            std::set< std::pair< index_t, index_t > > surface_edges;
            for( const auto& triple : surface_triples( model, block ) )
            {
                surface_edges.insert( { triple[0], triple[1] } );
                surface_edges.insert( { triple[1], triple[2] } );
                surface_edges.insert( { triple[0], triple[2] } );
            }
            const auto& mesh = block.mesh();
            // Maps a block mesh vertex to its unique vertex, for comparison with the surface
            // edges.
            const auto unique = [&]( index_t v ) {
                return model.unique_vertex( { block.component_id(), v } );
            };
            std::set< std::pair< index_t, index_t > > edges;
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                for( local_index_t a = 0; a < 4; a++ )
                {
                    // The six vertex pairs of a tetrahedron, each taken once with a < b.
                    for( local_index_t b = a + 1; b < 4; b++ )
                    {
                        const auto va = mesh.polyhedron_vertex( { t, a } );
                        const auto vb = mesh.polyhedron_vertex( { t, b } );
                        const auto ua = unique( va );
                        const auto ub = unique( vb );
                        // Looked up by unique ids but stored by block vertex ids, so `edge_length`
                        // can read the points from the block mesh. An edge between two surface
                        // vertices that is not the edge of any surface triangle counts as
                        // interior.
                        if( !surface_edges.contains(
                                { std::min( ua, ub ), std::max( ua, ub ) } ) )
                        {
                            // The set drops the copies that come from every tetrahedron around the
                            // same edge.
                            edges.insert(
                                { std::min( va, vb ), std::max( va, vb ) } );
                        }
                    }
                }
            }
            return { edges.begin(), edges.end() };
        }

        double edge_length(
            const SolidMesh3D& mesh, const std::pair< index_t, index_t >& edge )
        {
            return Vector3D{ mesh.point( edge.first ),
                mesh.point( edge.second ) }
                .length();
        }

        double mean_interior_edge_length(
            const BRep& model, const Block3D& block )
        {
            const auto edges = interior_edges( model, block );
            double sum = 0.;
            for( const auto& edge : edges )
            {
                sum += edge_length( block.mesh(), edge );
            }
            // Returns 0 when there is no interior edge, which the size checks in
            // `expect_block_meshed` then reject.
            return edges.empty() ? 0.
                                 : sum / static_cast< double >( edges.size() );
        }

        /// The promises of one meshed block of unit volume.
        void expect_block_meshed(
            const BRep& model, const Block3D& block, double size )
        {
            // Names the block in any failure below, since several blocks are checked in one test.
            SCOPED_TRACE( block.id().string() );
            // The reference cast throws std::bad_cast if the block mesh is not tetrahedral,
            // failing the test instead of reading the wrong type.
            const auto& mesh =
                dynamic_cast< const TetrahedralSolid3D& >( block.mesh() );
            // ASSERT stops here on an empty mesh, since the volume and facet checks would say
            // nothing about it.
            ASSERT_GT( mesh.nb_polyhedra(), 0u );
            double volume = 0.;
            // Starts far above any volume, so the first tetrahedron sets it.
            double smallest = 1e300;
            for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
            {
                const auto v = signed_volume( mesh.tetrahedron( t ) );
                smallest = std::min( smallest, v );
                volume += v;
            }
            // A positive smallest volume means no tetrahedron is flat or turned over.
            EXPECT_GT( smallest, 0. );
            // Only blocks of unit volume may use this helper; the tolerance is absolute.
            EXPECT_NEAR( volume, 1., 1e-9 );
            // Equal multisets: every boundary triangle is the facet of exactly one tetrahedron,
            // and the mesh has no border facet elsewhere, so the block fills its surfaces without
            // gaps or spill.
            EXPECT_EQ( border_facet_triples( model, block ),
                surface_triples( model, block ) );
            const auto mean = mean_interior_edge_length( model, block );
            // The mean interior edge must be within a factor of 2 of the requested size: for 0.2,
            // between 0.1 and 0.4.
            EXPECT_GE( mean, 0.5 * size );
            EXPECT_LE( mean, 2. * size );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                // Every block vertex, inner ones included, has been given a unique vertex.
                EXPECT_NE(
                    model.unique_vertex( { block.component_id(), v } ), NO_ID );
            }
        }

        struct FixtureCase
        {
            std::string name;
            // A fixture maker; its first argument receives `resolution`.
            BRep ( *make )( index_t, bool );
            index_t resolution;
            // The constant metric the case is meshed with.
            double size;
        };

        // Every block of these fixtures must have unit volume, as `expect_block_meshed` checks.
        const std::vector< FixtureCase > FIXTURES{
            { "cube", test::make_cube_brep, 4, 0.2 },
            { "cube, fine metric", test::make_cube_brep, 2, 0.1 },
            { "two blocks", test::make_two_blocks_brep, 3, 0.25 },
        };

        TEST( MeshBlocks, MeshesEveryBlockInsideItsSurfaces )
        {
            for( const auto& c : FIXTURES )
            {
                SCOPED_TRACE( c.name );
                auto model = c.make( c.resolution, false );
                // Snapshot taken before meshing; the surfaces must come out identical, point for
                // point and tie for tie.
                const auto surfaces_before = surface_states( model );
                BRepBuilder builder{ model };
                mesh_blocks( model, builder, ConstantMetric3D{ c.size } );
                EXPECT_MODEL_VALID( model );
                EXPECT_EQ( surface_states( model ), surfaces_before );
                for( const auto& block : model.blocks() )
                {
                    expect_block_meshed( model, block, c.size );
                }
            }
        }

        TEST( MeshBlocks, TetrahedraAwayFromTheSurfacesHaveNoSlivers )
        {
            // Tetrahedra with a vertex on a surface are bound by its
            // triangles, which are kept as given; the others are the
            // generator's own choice.
            struct ShapeCase
            {
                std::string name;
                BRep ( *make )();
                double size;
            };
            const std::vector< ShapeCase > cases{
                { "cube", [] { return test::make_cube_brep( 8, false ); },
                    0.12 },
                { "two blocks",
                    [] { return test::make_two_blocks_brep( 6, false ); },
                    0.16 },
                { "cylinder", [] { return test::make_cylinder_brep( 6 ); },
                    0.08 },
            };
            for( const auto& c : cases )
            {
                SCOPED_TRACE( c.name );
                auto model = c.make();
                BRepBuilder builder{ model };
                mesh_blocks( model, builder, ConstantMetric3D{ c.size } );
                EXPECT_MODEL_VALID( model );
                // `tetrahedra_shapes` splits the tetrahedra into interior and boundary ones; only
                // the interior ones face the strict bounds.
                const auto shapes = test::tetrahedra_shapes( model );
                ASSERT_GT( shapes.interior.nb_tetrahedra, 0u );
                // Lower bounds on the smallest dihedral angle and the worst quality of the
                // interior tetrahedra; boundary tetrahedra only need a positive quality.
                EXPECT_GE( shapes.interior.min_dihedral, 10. );
                EXPECT_GE( shapes.interior.worst_quality, 0.1 );
                EXPECT_GT( shapes.boundary.worst_quality, 0. );
            }
        }

        /// Sizes growing from 0.1 at x = 0 to 0.4 at x = 1.
        class GradedMetric final : public Metric< 3 >
        {
        public:
            // Linear in x: 0.1 at x = 0, 0.25 at x = 0.5, 0.4 at x = 1.
            [[nodiscard]] double metric( const Point3D& point ) const override
            {
                return 0.1 + 0.3 * point.value( 0 );
            }

            // The metric's value at x = 0.5, which is also its mean over the unit cube.
            [[nodiscard]] double average_metric() const override
            {
                return 0.25;
            }
        };

        TEST( MeshBlocks, InteriorEdgesFollowAGradedMetric )
        {
            auto model = test::make_cube_brep( 10, false );
            BRepBuilder builder{ model };
            const GradedMetric metric;
            mesh_blocks( model, builder, metric );
            EXPECT_MODEL_VALID( model );
            const auto& block = *model.blocks().begin();
            const auto& mesh = block.mesh();
            double low_sum = 0.;
            double high_sum = 0.;
            index_t low_count = 0;
            index_t high_count = 0;
            // Each interior edge is measured against the metric at its midpoint, then sorted into
            // the half of the cube that the midpoint lies in. For instance, an edge of length 0.15
            // with its midpoint at x = 0.2 meets a size of 0.16 and gives a ratio of about 0.94.
            for( const auto& edge : interior_edges( model, block ) )
            {
                const auto middle =
                    ( mesh.point( edge.first ) + mesh.point( edge.second ) )
                    * 0.5;
                const auto ratio =
                    edge_length( mesh, edge ) / metric.metric( middle );
                if( middle.value( 0 ) < 0.5 )
                {
                    low_sum += ratio;
                    low_count++;
                }
                else
                {
                    high_sum += ratio;
                    high_count++;
                }
            }
            // Both halves must have edges, or their means would divide by zero.
            ASSERT_GT( low_count, 0u );
            ASSERT_GT( high_count, 0u );
            // Each half keeps to its own sizes, not to one average.
            for( const auto mean :
                { low_sum / low_count, high_sum / high_count } )
            {
                EXPECT_GE( mean, 0.5 );
                EXPECT_LE( mean, 2. );
            }
        }

        TEST( MeshBlocks, MeshingAgainReplacesTheMesh )
        {
            auto model = test::make_two_blocks_brep( 2, true );
            BRepBuilder builder{ model };
            const ConstantMetric3D metric{ 0.2 };
            // First call; its tetrahedron counts become the reference.
            mesh_blocks( model, builder, metric );
            std::vector< index_t > first_counts;
            for( const auto& block : model.blocks() )
            {
                first_counts.push_back( block.mesh().nb_polyhedra() );
            }
            // Same builder, same metric, second call. Equal counts, plus the unit volume that
            // `expect_block_meshed` checks, show the old tetrahedra were replaced rather than kept
            // alongside new ones.
            mesh_blocks( model, builder, metric );
            EXPECT_MODEL_VALID( model );
            index_t b = 0;
            for( const auto& block : model.blocks() )
            {
                EXPECT_EQ( block.mesh().nb_polyhedra(), first_counts[b++] );
                expect_block_meshed( model, block, 0.2 );
            }
        }

        TEST( MeshBlocks, MeshesOnlyTheListedBlocksOnce )
        {
            auto model = test::make_two_blocks_brep( 2, false );
            std::vector< uuid > blocks;
            for( const auto& block : model.blocks() )
            {
                blocks.push_back( block.id() );
            }
            BRepBuilder builder{ model };
            // The second block is listed twice; the first block is left out.
            const std::vector< uuid > listed{ blocks[1], blocks[1] };
            mesh_blocks( model, builder, ConstantMetric3D{ 0.25 }, listed );
            EXPECT_MODEL_VALID( model );
            // The unlisted block keeps an empty mesh.
            EXPECT_EQ( model.block( blocks[0] ).mesh().nb_polyhedra(), 0u );
            expect_block_meshed( model, model.block( blocks[1] ), 0.25 );
            // Each block vertex is tied once: the repeated uuid was not
            // meshed twice over.
            const auto& mesh = model.block( blocks[1] ).mesh();
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto unique = model.unique_vertex(
                    { model.block( blocks[1] ).component_id(), v } );
                // Each block vertex's unique vertex maps back to exactly one vertex of that block.
                EXPECT_EQ(
                    model.component_mesh_vertices( unique, blocks[1] ).size(),
                    1u );
            }

            // A default uuid names no block of the model, so the call must throw.
            const std::vector< uuid > unknown{ uuid{} };
            EXPECT_THROW( mesh_blocks( model, builder, ConstantMetric3D{ 0.25 },
                              unknown ),
                LumbraException );
        }

        TEST( MeshBlocks, TiesSurfaceVerticesThatHadNoUniqueVertex )
        {
            auto model = test::make_cube_brep( 3, false );
            BRepBuilder builder{ model };
            // An inner vertex of the first surface, tied to nothing else.
            const auto& surface = *model.surfaces().begin();
            const auto& mesh = surface.mesh();
            index_t inner = NO_ID;
            // The loop stops at the first vertex not on the surface border.
            for( index_t v = 0; v < mesh.nb_vertices() && inner == NO_ID; v++ )
            {
                if( !mesh.is_vertex_on_border( v ) )
                {
                    inner = v;
                }
            }
            ASSERT_NE( inner, NO_ID );
            const ComponentMeshVertex untied{ surface.component_id(), inner };
            // Removes its tie, leaving a surface vertex with no unique vertex before meshing.
            builder.unset_unique_vertex( untied );
            mesh_blocks( model, builder, ConstantMetric3D{ 0.3 } );
            EXPECT_MODEL_VALID( model );
            const auto unique = model.unique_vertex( untied );
            // Meshing must tie it again, and the block then has exactly one vertex on that unique
            // vertex.
            ASSERT_NE( unique, NO_ID );
            const auto& block = *model.blocks().begin();
            EXPECT_EQ(
                model.component_mesh_vertices( unique, block.id() ).size(),
                1u );
            expect_block_meshed( model, block, 0.3 );
        }

        /// Everything a failed call must leave as it was.
        struct ModelState
        {
            std::vector< SurfaceState > surfaces;
            // Vertex count of each block mesh, in model order.
            std::vector< index_t > block_vertices;
            // Catches a failed call that created unique vertices before throwing.
            index_t nb_unique_vertices;

            bool operator==( const ModelState& ) const = default;
        };

        ModelState model_state( const BRep& model )
        {
            // Block counts are filled in below; the other two fields come straight from the model.
            ModelState state{ surface_states( model ), {},
                model.nb_unique_vertices() };
            for( const auto& block : model.blocks() )
            {
                state.block_vertices.push_back( block.mesh().nb_vertices() );
            }
            return state;
        }

        struct FailureCase
        {
            std::string name;
            // Breaks the model; returns the block whose uuid the message
            // names.
            std::function< uuid( BRep&, BRepBuilder& ) > spoil;
            // The constant metric size the case meshes with.
            double size;
            // The expected text after "[mesh_blocks] Block <uuid>"; the message is only checked to
            // start with it.
            std::string message_after_block;
        };

        uuid first_block( const BRep& model )
        {
            // Dereferences the first block, so the model must have one.
            return model.blocks().begin()->id();
        }

        uuid last_block( const BRep& model )
        {
            // Left as a default uuid when the model has no block; otherwise holds the last block
            // visited.
            uuid last;
            for( const auto& block : model.blocks() )
            {
                last = block.id();
            }
            return last;
        }

        /// A boundary surface of `block` that bounds no other block.
        const Surface3D& own_boundary( const BRep& model, const uuid& block )
        {
            for( const auto& surface :
                model.boundaries( model.block( block ) ) )
            {
                // One incidence: the surface bounds this block alone, so editing it leaves the
                // other block closed.
                if( model.incidences( surface ).size() == 1 )
                {
                    return surface;
                }
            }
            // Thrown only when the fixture has no such surface, making the case setup fail
            // visibly.
            throw std::logic_error{ "the block shares every boundary surface" };
        }

        /// Adds to `block` a boundary surface of the given points, tied to
        /// the unique vertices from `uniques` on, and triangles (turned
        /// over when `flipped`).
        void add_boundary_surface( BRepBuilder& builder, const uuid& block,
            index_t uniques, const std::vector< Point3D >& points,
            const std::vector< std::array< index_t, 3 > >& triangles,
            bool flipped )
        {
            const auto surface = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( surface );
            // Point v is tied to unique vertex `uniques + v`, so the caller must have created
            // `points.size()` unique vertices from `uniques` on.
            for( index_t v = 0; v < points.size(); v++ )
            {
                builder.set_unique_vertex(
                    { { Surface3D::component_type_static(), surface },
                        mesh->create_point( points[v] ) },
                    uniques + v );
            }
            for( auto triangle : triangles )
            {
                if( flipped )
                {
                    // Swapping two corners reverses the triangle's orientation.
                    std::swap( triangle[1], triangle[2] );
                }
                mesh->create_polygon( triangle );
            }
            // Computed after every polygon exists, so neighbours are found across the whole
            // surface.
            mesh->compute_polygon_adjacencies();
            builder.add_surface_block_boundary_relationship( surface, block );
        }

        /// A new block bounded by two surfaces with the same triangles on
        /// the same unique vertices, the second turned the other way: a
        /// closed boundary that encloses nothing.
        uuid add_flat_block( BRepBuilder& builder,
            const std::vector< Point3D >& points,
            const std::vector< std::array< index_t, 3 > >& triangles )
        {
            const auto block = builder.add_block();
            // Both surfaces tie to the same unique vertices, so their triangles have equal sorted
            // triples while turning opposite ways.
            const auto uniques = builder.create_unique_vertices(
                static_cast< index_t >( points.size() ) );
            for( const bool flipped : { false, true } )
            {
                add_boundary_surface(
                    builder, block, uniques, points, triangles, flipped );
            }
            return block;
        }

        /// A new block bounded by one surface on the hexahedron of the given
        /// corners (corner k at bit 0, 1, 2 of k along its three axes), every
        /// face cut in 3 x 3 quads of two triangles, its points interpolated
        /// from the corners: rounded, the points of a face are only nearly
        /// in one plane.
        uuid add_gridded_hexahedron_block(
            BRepBuilder& builder, const std::array< Point3D, 8 >& corners )
        {
            // Each face is cut into 3 × 3 quads, so grid indices run from 0 to 3 along each axis.
            constexpr index_t CUTS = 3;
            const auto block = builder.add_block();
            const auto surface = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( surface );
            // One slot per point of the 4 × 4 × 4 lattice; only the 56 points on its faces are
            // ever filled.
            std::vector< index_t > vertex_of(
                ( CUTS + 1 ) * ( CUTS + 1 ) * ( CUTS + 1 ), NO_ID );
            // Creates a grid point on first use and returns the cached index afterwards. An edge
            // or corner point shared by two or three faces is then one mesh vertex, and the
            // surface is closed.
            const auto vertex = [&]( index_t i, index_t j, index_t k ) {
                // For CUTS = 3, grid point (i, j, k) = (1, 2, 3) sits at slot (3 × 4 + 2) × 4 + 1
                // = 57.
                auto& v =
                    vertex_of[( k * ( CUTS + 1 ) + j ) * ( CUTS + 1 ) + i];
                if( v == NO_ID )
                {
                    const auto u = static_cast< double >( i ) / CUTS;
                    const auto w = static_cast< double >( j ) / CUTS;
                    const auto h = static_cast< double >( k ) / CUTS;
                    std::array< double, 3 > p{};
                    for( local_index_t c = 0; c < 3; c++ )
                    {
                        const auto at = [&]( index_t corner ) {
                            return corners[corner].value( c );
                        };
                        // Trilinear interpolation: the eight weights sum to 1, and at a lattice
                        // corner all but one vanish. For example, (i, j, k) = (3, 0, 0) gives u =
                        // 1 and w = h = 0, landing on corner 1.
                        p[c] = ( 1 - u ) * ( 1 - w ) * ( 1 - h ) * at( 0 )
                               + u * ( 1 - w ) * ( 1 - h ) * at( 1 )
                               + ( 1 - u ) * w * ( 1 - h ) * at( 2 )
                               + u * w * ( 1 - h ) * at( 3 )
                               + ( 1 - u ) * ( 1 - w ) * h * at( 4 )
                               + u * ( 1 - w ) * h * at( 5 )
                               + ( 1 - u ) * w * h * at( 6 )
                               + u * w * h * at( 7 );
                    }
                    v = mesh->create_point( Point3D{ p } );
                }
                return v;
            };
            // Each face as (a, b) -> grid vertex, listed so that (a, b),
            // (a + 1, b), (a, b + 1) turns outwards unless `flip`.
            const auto face = [&]( const auto& at, bool flip ) {
                for( index_t a = 0; a < CUTS; a++ )
                {
                    for( index_t b = 0; b < CUTS; b++ )
                    {
                        const auto p00 = at( a, b );
                        const auto p10 = at( a + 1, b );
                        const auto p01 = at( a, b + 1 );
                        const auto p11 = at( a + 1, b + 1 );
                        // Flipped and unflipped pairs cover the same quad, split along the
                        // diagonal from p10 to p01, but turn opposite ways.
                        if( flip )
                        {
                            mesh->create_polygon(
                                std::array< index_t, 3 >{ p00, p01, p10 } );
                            mesh->create_polygon(
                                std::array< index_t, 3 >{ p10, p01, p11 } );
                        }
                        else
                        {
                            mesh->create_polygon(
                                std::array< index_t, 3 >{ p00, p10, p01 } );
                            mesh->create_polygon(
                                std::array< index_t, 3 >{ p10, p11, p01 } );
                        }
                    }
                }
            };
            // Six faces of 9 quads, two triangles each: 108 triangles on the 56 outer grid points.
            face( [&]( index_t a, index_t b ) { return vertex( a, b, 0 ); },
                true );
            face( [&]( index_t a, index_t b ) { return vertex( a, b, CUTS ); },
                false );
            face( [&]( index_t a, index_t b ) { return vertex( a, 0, b ); },
                false );
            face( [&]( index_t a, index_t b ) { return vertex( a, CUTS, b ); },
                true );
            face( [&]( index_t a, index_t b ) { return vertex( 0, a, b ); },
                true );
            face( [&]( index_t a, index_t b ) { return vertex( CUTS, a, b ); },
                false );
            mesh->compute_polygon_adjacencies();
            builder.add_surface_block_boundary_relationship( surface, block );
            return block;
        }

        TEST( MeshBlocks, RefusesBlocksItCannotMeshAndChangesNothing )
        {
            // The first two cases spoil the fixture's own surfaces; the rest add blocks of their
            // own next to the fixture.
            std::vector< FailureCase > cases{
                { "a boundary triangle removed from the second block",
                    []( BRep& model, BRepBuilder& builder ) {
                        // A surface of the second block alone, so that the
                        // first block stays closed and would be meshed.
                        const auto block = last_block( model );
                        // Deactivating a triangle leaves each of its three edges used by one
                        // triangle instead of two, hence the "3 edges" in the message.
                        builder
                            .surface_mesh_builder(
                                own_boundary( model, block ).id() )
                            ->deactivate_polygon( 0 );
                        return block;
                    },
                    0.3,
                    " is not closed: 3 edges of its boundary are used by an "
                    "odd number of its surface triangles, the first from " },
                { "a boundary surface pushed through the opposite one",
                    []( BRep& model, BRepBuilder& builder ) {
                        const auto block = last_block( model );
                        // The outer face x = 2 of the second block: its
                        // inner vertices go to x = 0.5, through the face
                        // x = 1, which it then crosses.
                        for( const auto& surface :
                            model.boundaries( model.block( block ) ) )
                        {
                            const auto& mesh = surface.mesh();
                            // Both tests are needed: a surface that merely has its first point on
                            // x = 2 is skipped unless its first triangle lies there too.
                            if( mesh.point( 0 ).value( 0 ) != 2.
                                || mesh.polygon_barycenter( 0 ).value( 0 )
                                       != 2. )
                            {
                                continue;
                            }
                            auto edit =
                                builder.surface_mesh_builder( surface.id() );
                            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                            {
                                if( !mesh.is_vertex_on_border( v ) )
                                {
                                    auto p = mesh.point( v );
                                    p.set_value( 0, 0.5 );
                                    // Only inner vertices move, so the face keeps its border with
                                    // the other faces while its middle passes through to x = 0.5.
                                    edit->set_point( v, p );
                                }
                            }
                        }
                        return block;
                    },
                    0.3, ": its boundary surfaces intersect each other" },
            };
            cases.push_back( { "a block without boundary surface",
                []( BRep&, BRepBuilder& builder ) {
                    // A block with no surface relationship at all.
                    return builder.add_block();
                },
                0.3, " has no boundary triangle" } );
            cases.push_back(
                { "two corners of a boundary triangle tied together",
                    []( BRep& model, BRepBuilder& builder ) {
                        const auto block = last_block( model );
                        const auto& surface = own_boundary( model, block );
                        const auto& mesh = surface.mesh();
                        const auto& id = surface.component_id();
                        // Ties the second corner of triangle 0 to the unique vertex of its first,
                        // so one boundary triangle has two corners on the same vertex.
                        builder.set_unique_vertex(
                            { id, mesh.polygon_vertex( { 0, 1 } ) },
                            model.unique_vertex(
                                { id, mesh.polygon_vertex( { 0, 0 } ) } ) );
                        return block;
                    },
                    0.3, " has a degenerate boundary triangle at " } );
            cases.push_back(
                { "three corners of a boundary triangle on one line",
                    []( BRep& model, BRepBuilder& builder ) {
                        const auto block = last_block( model );
                        const auto& surface = own_boundary( model, block );
                        const auto& mesh = surface.mesh();
                        const auto a =
                            mesh.point( mesh.polygon_vertex( { 0, 0 } ) );
                        const auto b =
                            mesh.point( mesh.polygon_vertex( { 0, 1 } ) );
                        // Moves the third corner of triangle 0 onto the midpoint of the other two,
                        // flattening the triangle into a segment.
                        builder.surface_mesh_builder( surface.id() )
                            ->set_point( mesh.polygon_vertex( { 0, 2 } ),
                                ( a + b ) * 0.5 );
                        return block;
                    },
                    0.3, " has a degenerate boundary triangle at " } );
            // The generator asserts on a boundary in an axis plane and
            // crashes on one in a slanted plane.
            cases.push_back(
                { "a block bounded by two copies of one flat square",
                    []( BRep&, BRepBuilder& builder ) {
                        // Two triangles on the square [3, 4] × [0, 1] in the plane z = 0, with a
                        // second copy turned over.
                        return add_flat_block( builder,
                            { Point3D{ { 3., 0., 0. } },
                                Point3D{ { 4., 0., 0. } },
                                Point3D{ { 3., 1., 0. } },
                                Point3D{ { 4., 1., 0. } } },
                            { { { 0, 1, 3 } }, { { 0, 3, 2 } } } );
                    },
                    0.3, ": its boundary is flat and encloses no volume" } );
            cases.push_back( { "a block bounded by two copies of one slanted "
                               "triangle",
                []( BRep&, BRepBuilder& builder ) {
                    return add_flat_block( builder,
                        { Point3D{ { 3., 0., 0. } },
                            Point3D{ { 4., 0.3, 0.2 } },
                            Point3D{ { 3.2, 1., 0.5 } } },
                        { { { 0, 1, 2 } } } );
                },
                0.3, ": its boundary is flat and encloses no volume" } );
            // A closed, well-shaped boundary on which the generator's
            // refinement fails one of its own assertions.
            cases.push_back( { "a slanted hexahedron whose faces are nearly "
                               "flat",
                []( BRep&, BRepBuilder& builder ) {
                    return add_gridded_hexahedron_block( builder,
                        { Point3D{ { 0.10000000000000001, 0.10000000000000001,
                              0.10000000000000001 } },
                            Point3D{ { 0.28813609690338776,
                                0.078490265404050436, 1.0819073990756822 } },
                            Point3D{ { -0.83481786470632091,
                                -0.21052275612578855, 0.27231128156321904 } },
                            Point3D{ { -0.64668176780293318,
                                -0.23203249072173812, 1.2542186806389013 } },
                            Point3D{ { 0.2505991109434863, -0.37516127505449559,
                                0.060735888248713177 } },
                            Point3D{ { 0.43873520784687403,
                                -0.39667100965044511, 1.0426432873243954 } },
                            Point3D{ { -0.68421875376283459,
                                -0.6856840311802842, 0.23304716981193219 } },
                            Point3D{
                                { -0.49608265685944686, -0.70719376577623372,
                                    1.2149545688876144 } } } );
                },
                0.5, ": the tetrahedral generator met an internal error" } );
            for( const auto& c : cases )
            {
                SCOPED_TRACE( c.name );
                // A fresh model per case, so the spoils do not add up.
                auto model = test::make_two_blocks_brep( 3, false );
                BRepBuilder builder{ model };
                const auto named = c.spoil( model, builder );
                // Taken after the spoiling, so only changes made by `mesh_blocks` are compared.
                const auto before = model_state( model );
                try
                {
                    mesh_blocks( model, builder, ConstantMetric3D{ c.size } );
                    // Reached only if no exception was thrown.
                    ADD_FAILURE() << "no exception";
                }
                catch( const LumbraException& error )
                {
                    // Only the beginning is checked; whatever follows the expected suffix is not
                    // compared.
                    EXPECT_THAT( std::string{ error.what() },
                        ::testing::StartsWith( "[mesh_blocks] Block "
                                               + named.string()
                                               + c.message_after_block ) );
                }
                // A refused call leaves the surfaces, the block vertex counts and the number of
                // unique vertices as they were.
                EXPECT_EQ( model_state( model ), before );
            }
        }

        TEST( MeshBlocks, MeshesABlockWithANearlyFlatSide )
        {
            // A piece of a slanted cap, its points only nearly in one plane
            // once rounded, closed by a cone to the last point. Refining
            // the nearly flat tetrahedron on the cap, the generator
            // computes a circumcentre about 1e13 away.
            const std::vector< Point3D > points{
                Point3D{ { 0.1272741349898966, 0.0990753329941699,
                    -0.0023885827146874193 } },
                Point3D{ { 0.13649893601445592, 0.07417960549572454,
                    -0.0031776413800628416 } },
                Point3D{ { 0.1468209549369058, 0.11097986325169203,
                    -0.0028190570687650187 } },
                Point3D{ { 0.13316533418278992, 0.08746337413216237,
                    -0.0049188925318641 } },
                Point3D{ { 0.15798881652632407, 0.08671471172494238,
                    -0.0034228311794654125 } },
                Point3D{ { 0.16137098021721186, 0.07358031528311053,
                    -0.0030156566675197337 } },
                Point3D{ { 0.17661288523803936, 0.07887116125893613,
                    -0.002335192497853647 } },
                Point3D{ { 0.1599311217378916, 0.09719654597354813,
                    -0.004537324763269484 } },
                Point3D{ { 0.15554771895139205, 0.10169067420681518,
                    -0.005311155576550447 } },
                Point3D{ { 0.15180744711000524, 0.09349984322836047,
                    0.01545052913313277 } },
            };
            const std::vector< std::array< index_t, 3 > > triangles{
                { 3, 0, 2 }, { 1, 3, 4 }, { 7, 4, 3 }, { 4, 7, 6 }, { 3, 8, 7 },
                { 4, 6, 5 }, { 4, 5, 1 }, { 2, 8, 3 }, { 0, 3, 9 }, { 2, 0, 9 },
                { 3, 1, 9 }, { 6, 7, 9 }, { 7, 8, 9 }, { 5, 6, 9 }, { 1, 5, 9 },
                { 8, 2, 9 }
            };
            double enclosed = 0.;
            for( const auto& triangle : triangles )
            {
                // The tetrahedra from the origin to each triangle sum to the volume the closed
                // surface encloses, negative if the surface turns inwards; hence the absolute
                // value used below.
                enclosed += signed_volume(
                    { Point3D{ { 0., 0., 0. } }, points[triangle[0]],
                        points[triangle[1]], points[triangle[2]] } );
            }
            // Without and with points added inside.
            for( const double size : { 0.1, 0.005 } )
            {
                SCOPED_TRACE( size );
                BRep model;
                BRepBuilder builder{ model };
                const auto block = builder.add_block();
                // One surface on freshly created unique vertices, one per point.
                add_boundary_surface( builder, block,
                    builder.create_unique_vertices(
                        static_cast< index_t >( points.size() ) ),
                    points, triangles, false );
                mesh_blocks( model, builder, ConstantMetric3D{ size } );
                EXPECT_MODEL_VALID( model );
                const auto& meshed = model.block( block );
                EXPECT_EQ( border_facet_triples( model, meshed ),
                    surface_triples( model, meshed ) );
                const auto& mesh =
                    dynamic_cast< const TetrahedralSolid3D& >( meshed.mesh() );
                ASSERT_GT( mesh.nb_polyhedra(), 0u );
                double volume = 0.;
                for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
                {
                    const auto v = signed_volume( mesh.tetrahedron( t ) );
                    // Each tetrahedron must be positive on its own, not only in the total.
                    EXPECT_GT( v, 0. ) << "tetrahedron " << t;
                    volume += v;
                }
                // A relative tolerance, as the enclosed volume is far below 1.
                EXPECT_NEAR( volume, std::abs( enclosed ), 1e-9 * volume );
            }
        }

        /// A closed surface of 12 triangles on the box [low, high]^3, its
        /// triangles turning outwards (inwards when `inwards`); its vertices
        /// tied to nothing.
        uuid add_box_surface(
            BRepBuilder& builder, double low, double high, bool inwards )
        {
            const auto surface = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( surface );
            // Corner bits: bit 0 picks x, bit 1 y, bit 2 z. Corner 5 = 0b101 is (high, low, high).
            for( index_t corner = 0; corner < 8; corner++ )
            {
                mesh->create_point( Point3D{ { corner & 1 ? high : low,
                    corner & 2 ? high : low, corner & 4 ? high : low } } );
            }
            // Two triangles per face, each face listed counter-clockwise
            // seen from outside.
            constexpr std::array< std::array< index_t, 4 >, 6 > FACES{
                { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                    { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } }
            };
            for( const auto& face : FACES )
            {
                // Each quad face is split along the diagonal from its first to its third corner.
                std::array< index_t, 3 > first{ face[0], face[1], face[2] };
                std::array< index_t, 3 > second{ face[0], face[2], face[3] };
                if( inwards )
                {
                    // Swapping the last two corners of both triangles turns the face inwards.
                    std::swap( first[1], first[2] );
                    std::swap( second[1], second[2] );
                }
                mesh->create_polygon( first );
                mesh->create_polygon( second );
            }
            mesh->compute_polygon_adjacencies();
            return surface;
        }

        bool strictly_in_box( const Point3D& point, double low, double high )
        {
            for( local_index_t c = 0; c < 3; c++ )
            {
                // Strict bounds, so a point on a box face counts as outside. Written negated so
                // that a NaN coordinate also counts as outside.
                if( !( point.value( c ) > low && point.value( c ) < high ) )
                {
                    return false;
                }
            }
            return true;
        }

        TEST( MeshBlocks, MeshesBlocksBoundedBySeveralShells )
        {
            struct ShellCase
            {
                std::string name;
                /// The boxes [low, high]^3 bounding the first block.
                std::vector< std::pair< double, double > > boxes;
                /// Whether the shells after the first one point into the
                /// first block.
                bool inner_inwards;
                /// Whether the last box is a second block too.
                bool inclusion;
                // The expected volume of the first block.
                double volume;
            };
            // Many cavities along the diagonal, small cubes of side 0.1.
            ShellCase many{ "twenty cavities", { { 0., 5. } }, false, false,
                125. - 20. * 1e-3 };
            // Box c spans [0.2c, 0.2c + 0.1] for c = 1 to 20; the last is [4, 4.1], still inside
            // [0, 5]. Each cavity takes 0.1^3 = 1e-3 from 125.
            for( index_t c = 1; c <= 20; c++ )
            {
                many.boxes.emplace_back( 0.2 * c, 0.2 * c + 0.1 );
            }
            // Volumes: a cavity takes 3^3 = 27 from 5^3 = 125; a piece of side 1 inside it adds 1
            // back; two pieces apart give 1^3 + 1.5^3 = 1 + 3.375.
            const std::vector< ShellCase > cases{
                { "a cavity", { { 0., 5. }, { 1., 4. } }, false, false,
                    125. - 27. },
                { "a cavity, its shell pointing into the block",
                    { { 0., 5. }, { 1., 4. } }, true, false, 125. - 27. },
                { "an inclusion that is a block", { { 0., 5. }, { 1., 4. } },
                    true, true, 125. - 27. },
                { "a piece inside a cavity",
                    { { 0., 5. }, { 1., 4. }, { 2., 3. } }, false, false,
                    125. - 27. + 1. },
                { "two pieces apart", { { 0., 1. }, { 2., 3.5 } }, false, false,
                    1. + 3.375 },
                many,
            };
            for( const auto& c : cases )
            {
                SCOPED_TRACE( c.name );
                BRep model;
                BRepBuilder builder{ model };
                const auto block = builder.add_block();
                uuid last;
                for( std::size_t b = 0; b < c.boxes.size(); b++ )
                {
                    // The first box always turns outwards; later ones turn inwards only when
                    // `inner_inwards` is set.
                    last = add_box_surface( builder, c.boxes[b].first,
                        c.boxes[b].second, b > 0 && c.inner_inwards );
                    builder.add_surface_block_boundary_relationship(
                        last, block );
                }
                if( c.inclusion )
                {
                    // The last surface also bounds a new block, so one shell separates the first
                    // block from its inclusion.
                    builder.add_surface_block_boundary_relationship(
                        last, builder.add_block() );
                }
                mesh_blocks( model, builder, ConstantMetric3D{ 0.7 } );
                EXPECT_MODEL_VALID( model );
                for( const auto& meshed : model.blocks() )
                {
                    const auto outer = meshed.id() == block;
                    SCOPED_TRACE( outer ? "first block" : "inclusion" );
                    EXPECT_EQ( border_facet_triples( model, meshed ),
                        surface_triples( model, meshed ) );
                    const auto& mesh =
                        dynamic_cast< const TetrahedralSolid3D& >(
                            meshed.mesh() );
                    ASSERT_GT( mesh.nb_polyhedra(), 0u );
                    double volume = 0.;
                    for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
                    {
                        const auto corners = mesh.tetrahedron( t );
                        volume += signed_volume( corners );
                        const auto centroid = ( corners[0] + corners[1]
                                                  + corners[2] + corners[3] )
                                              * 0.25;
                        // Inside the block: strictly inside an odd number
                        // of its boxes.
                        index_t nb_around = 0;
                        // The first block is tested against every box, an inclusion against the
                        // last box alone. In the piece-in-cavity case, a centroid inside [2, 3]^3
                        // is inside all three boxes: 3 is odd, so it is in the block. A centroid
                        // between [1, 4]^3 and [2, 3]^3 is inside two: even, so it is in the
                        // cavity.
                        for( std::size_t b = outer ? 0 : c.boxes.size() - 1;
                             b < c.boxes.size(); b++ )
                        {
                            nb_around += strictly_in_box(
                                centroid, c.boxes[b].first, c.boxes[b].second );
                        }
                        ASSERT_EQ( nb_around % 2, 1u )
                            << "tetrahedron " << t << " around "
                            << centroid.string();
                    }
                    const auto side =
                        c.boxes.back().second - c.boxes.back().first;
                    // An inclusion fills the last box: for a [1, 4] box, 3^3 = 27.
                    const auto expected = outer ? c.volume : side * side * side;
                    EXPECT_NEAR( volume, expected, 1e-9 * expected );
                }
            }
        }

        TEST( MeshBlocks, RefusesAMetricThatIsNotALength )
        {
            auto model = test::make_cube_brep( 2, false );
            BRepBuilder builder{ model };
            // Zero and a negative size; the same model is reused for both calls.
            for( const double size : { 0., -1. } )
            {
                try
                {
                    mesh_blocks( model, builder, ConstantMetric3D{ size } );
                    ADD_FAILURE() << "no exception";
                }
                catch( const LumbraException& error )
                {
                    // The message must name the metric value at its start and the first block at
                    // its end.
                    EXPECT_THAT( std::string{ error.what() },
                        ::testing::AllOf( ::testing::StartsWith(
                                              "[mesh_blocks] Metric value " ),
                            ::testing::EndsWith(
                                " in Block " + first_block( model ).string()
                                + " is not a positive length" ) ) );
                }
            }
        }

        /// Block meshes and the unique vertices of their vertices.
        struct BlockMeshes
        {
            std::vector< std::vector< Point3D > > points;
            std::vector< std::vector< std::array< index_t, 4 > > > tetrahedra;
            std::vector< std::vector< index_t > > unique_vertices;

            bool operator==( const BlockMeshes& ) const = default;
        };

        // A fresh model each call, so the serial and parallel runs start alike.
        BlockMeshes meshed_two_blocks()
        {
            auto model = test::make_two_blocks_brep( 3, false );
            BRepBuilder builder{ model };
            mesh_blocks( model, builder, ConstantMetric3D{ 0.2 } );
            BlockMeshes result;
            for( const auto& block : model.blocks() )
            {
                const auto& mesh =
                    dynamic_cast< const TetrahedralSolid3D& >( block.mesh() );
                auto& points = result.points.emplace_back();
                auto& unique = result.unique_vertices.emplace_back();
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    points.push_back( mesh.point( v ) );
                    unique.push_back(
                        model.unique_vertex( { block.component_id(), v } ) );
                }
                auto& tetrahedra = result.tetrahedra.emplace_back();
                for( index_t t = 0; t < mesh.nb_polyhedra(); t++ )
                {
                    tetrahedra.push_back( mesh.tetrahedron_vertices( t ) );
                }
            }
            return result;
        }

        TEST( MeshBlocks, SameMeshesWhateverTheThreads )
        {
            const auto serial = [] {
                // The limit lives only inside the lambda, which runs at once, so the parallel
                // calls below are not limited by it.
                const async::ThreadLimit one_thread{ 1 };
                return meshed_two_blocks();
            }();
            // Several calls at once, each with blocks meshed in parallel:
            // the generator is shared by all of them.
            constexpr index_t NB_MODELS = 4;
            std::vector< BlockMeshes > parallel( NB_MODELS );
            async::parallel_for< index_t >( 0, NB_MODELS,
                [&]( index_t m ) { parallel[m] = meshed_two_blocks(); } );
            for( const auto& meshes : parallel )
            {
                // An exact comparison of points, tetrahedra and ties for every block.
                EXPECT_TRUE( meshes == serial );
            }
        }

        TEST( FenwoldSolid, InitialisesOnceWithTheMetricLibrary )
        {
            FenwoldSolid::initialize();
            FenwoldSolid::initialize();
            // Looks the library up by its type; dynamic_cast gives null if the registered instance
            // is not a FenwoldSolid.
            auto* library = dynamic_cast< FenwoldSolid* >(
                Singleton::instance( typeid( FenwoldSolid ) ) );
            ASSERT_NE( library, nullptr );
            EXPECT_TRUE( library->is_initialized() );
        }
    } // namespace
} // namespace morvel

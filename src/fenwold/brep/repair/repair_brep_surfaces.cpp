/*
 * Implements RepairBRepSurfaces around an Impl that holds references into the context (input,
 * output, modifier), the progress logger, three tree caches and the candidate and flag maps, all
 * filled by the constructor's three parallel jobs. repair() runs the thin-block splits, then hands
 * repair_surface to the pass driver. repair_surface detects each candidate pair again and again,
 * handing duplicated edges and crossings to DoRepairDuplication and DoRepairIntersection, which
 * get *this and return the output surfaces they edited. update_surfaces and split_surface_triangle
 * reset the output trees those edits make stale, and cached_tree rebuilds them on the next query.
 */
#include <fenwold/brep/repair/repair_brep_surfaces.hpp>

#include <optional>
#include <vector>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/edged_curve.hpp>
#include <task/async/parallel.hpp>
#include <task/async/task.hpp>

#include <calvex/modifier_surface/triangulated_surface_modifier.hpp>

#include <fenwold/brep/repair/internal/repair_duplication.hpp>
#include <fenwold/brep/repair/internal/repair_intersection.hpp>
#include <fenwold/brep/repair/internal/repair_tolerances.hpp>
#include <fenwold/brep/repair/internal/surface_pair_detection.hpp>
#include <fenwold/brep/repair/internal/surface_repair_passes.hpp>
#include <fenwold/brep/repair/internal/surface_trees.hpp>
#include <fenwold/brep/repair/internal/thin_blocks.hpp>
#include <fenwold/core/component_proximity.hpp>

namespace
{
    using namespace morvel;

    // Component type name used by update_surfaces to turn a bare output surface uuid back into a
    // component id, so its input twin can be found.
    constexpr const char* SURFACE_TYPE = "Surface";

    /// The line edge tree of an edged curve: inactive edges get empty boxes.
    AABBTree3D create_line_tree( const EdgedCurve3D& mesh )
    {
        // One box per edge index, so tree element i is edge i; an inactive edge is skipped and
        // keeps its empty default box.
        std::vector< BoundingBox3D > boxes( mesh.nb_edges() );
        for( index_t edge = 0; edge < mesh.nb_edges(); edge++ )
        {
            if( !mesh.is_edge_active( edge ) )
            {
                continue;
            }
            for( const auto vertex : mesh.edge_vertices( edge ) )
            {
                boxes[edge].add_point( mesh.point( vertex ) );
            }
        }
        return AABBTree3D{ boxes };
    }

    // Returns the cached tree of the id, calling `build` on the first use or after the entry was
    // reset. The maps passed here get their keys only in the Impl constructor, so this reads
    // through at() and never inserts.
    template < typename Build >
    const AABBTree3D& cached_tree(
        absl::flat_hash_map< uuid, std::optional< AABBTree3D > >& trees,
        const uuid& id, const Build& build )
    {
        auto& entry = trees.at( id );
        if( !entry )
        {
            entry.emplace( build() );
        }
        return entry.value();
    }
} // namespace

namespace morvel::detail
{
    struct RepairBRepSurfaces::Impl
    {
        using Trees = absl::flat_hash_map< uuid, std::optional< AABBTree3D > >;

        // The step count is one per block, stepped in thin_block_surfaces, plus one per surface;
        // the pass driver can add more through increment_nb_steps.
        explicit Impl( Data& context )
            : data( context ),
              input( context.background() ),
              output( context.output() ),
              modifier( context.output_modifier() ),
              logger( "Repairing surface intersections",
                  context.output().nb_surfaces()
                      + context.output().nb_blocks() )
        {
            // The three jobs write disjoint members (the two surface tree maps; to_repair and
            // candidates; the line tree map) and only read the models, which is what lets them run
            // together.
            async::parallel_invoke( [this] { prepare_surface_trees(); },
                [this] { find_candidates(); },
                [this] { prepare_line_trees(); } );
        }

        void prepare_line_trees()
        {
            input_line_trees.reserve( input.nb_lines() );
            // Keys are output line ids, matching input_line_tree's look-up; each optional stays
            // empty until the first query.
            for( const auto& line : output.lines() )
            {
                input_line_trees.try_emplace( line.id() );
            }
        }

        void prepare_surface_trees()
        {
            input_surface_trees.reserve( input.nb_surfaces() );
            output_surface_trees.reserve( input.nb_surfaces() );
            // Both maps are keyed by output surface ids. Input trees wait for their first use,
            // while output trees are built here because repair_surface queries them for every
            // pair.
            for( const auto& surface : output.surfaces() )
            {
                input_surface_trees.try_emplace( surface.id() );
                if( !output_surface_trees.contains( surface.id() ) )
                {
                    output_surface_trees.emplace( surface.id(),
                        create_aabb_tree( triangulated_mesh( surface ) ) );
                }
            }
        }

        void find_candidates()
        {
            to_repair.reserve( input.nb_surfaces() );
            for( const auto& surface : input.surfaces() )
            {
                // Keyed by input surface ids, unlike the tree maps.
                to_repair.try_emplace( surface.id(), true );
            }
            // A surface with no other surface within the metric gets no key, which is why
            // repair_surface reads this map with operator[].
            candidates = detail::components_within_metric< 3 >(
                input.surfaces(), data.metric() );
        }

        Data& data;
        const BRep& input;
        const BRep& output;
        BRepGeometricModifier& modifier;
        ProgressLogger logger;
        Trees input_surface_trees;
        Trees output_surface_trees;
        Trees input_line_trees;
        absl::flat_hash_map< uuid, std::vector< uuid > > candidates;
        absl::flat_hash_map< uuid, bool > to_repair;
    };

    RepairBRepSurfaces::RepairBRepSurfaces( Data& data )
        : impl_( std::make_unique< Impl >( data ) )
    {
    }

    RepairBRepSurfaces::~RepairBRepSurfaces() = default;

    void RepairBRepSurfaces::repair()
    {
        // Runs before the passes, so the first detection already sees the split thin surfaces.
        repair_blocks();
        std::vector< uuid > surfaces;
        surfaces.reserve( impl_->input.nb_surfaces() );
        // Input ids in model order, the order every pass follows.
        for( const auto& surface : impl_->input.surfaces() )
        {
            surfaces.push_back( surface.id() );
        }
        run_surface_repair_passes(
            surfaces, impl_->to_repair,
            [this]( const uuid& id ) {
                return repair_surface( impl_->input.surface( id ) );
            },
            [this] { impl_->logger.increment(); },
            [this]( index_t nb_flagged ) {
                impl_->logger.increment_nb_steps( nb_flagged );
            },
            [this] { impl_->modifier.clean(); } );
    }

    bool RepairBRepSurfaces::repair_surface( const Surface3D& input_surface )
    {
        // The output twin stays the same for every candidate; only its tree is rebuilt after
        // edits.
        const auto& surface_a = output_surface( input_surface );
        // A copy: the repairs below never change the candidates, but the
        // map may grow when another surface asks for its entry.
        const auto others = impl_->candidates[input_surface.id()];
        bool result{ false };
        for( const auto& other : others )
        {
            const auto& surface_b =
                output_surface( impl_->input.surface( other ) );
            // One pair is detected again after each round of edits, and the loop stops at the
            // first round that finds nothing.
            for( index_t iteration = 1;; iteration++ )
            {
                SegmentTriangleIntersection detection{ impl_->output, surface_a,
                    surface_b };
                const auto& tree_a = output_surface_tree( surface_a );
                const auto& tree_b = output_surface_tree( surface_b );
                // A surface with no active triangle has no box in its tree; the query is skipped,
                // the detection stays empty and the loop ends.
                if( tree_a.nb_bboxes() > 0 && tree_b.nb_bboxes() > 0 )
                {
                    tree_a.compute_other_element_bbox_intersections(
                        tree_b, detection );
                }
                const auto active = [this]( const Surface3D& surface,
                                        index_t triangle ) {
                    return impl_->modifier.is_triangle_active(
                        surface, triangle );
                };
                // Duplicated edges come first: crossings are handled only in a round that finds no
                // duplicate, after the duplicates were repaired and the pair detected again.
                if( !detection.duplicates().empty() )
                {
                    for( const auto& [edge_a, edge_b] : detection.duplicates() )
                    {
                        // An earlier repair in this round may have deactivated the triangle a
                        // listed pair points to; such stale pairs are skipped.
                        if( !active( surface_a, edge_a.polygon )
                            || !active( surface_b, edge_b.polygon ) )
                        {
                            continue;
                        }
                        DoRepairDuplication repair{ *this, surface_a, edge_a,
                            surface_b, { edge_b } };
                        update_surfaces( repair.apply() );
                    }
                    // Cleans once per round. The detection's triangle indices are never used after
                    // this, since the next round builds a new detection.
                    impl_->modifier.clean_triangles_surfaces();
                }
                else if( !detection.intersections().empty() )
                {
                    for( const auto& [edge_a, triangle_b] :
                        detection.intersections() )
                    {
                        if( !active( surface_a, edge_a.polygon )
                            || !active( surface_b, triangle_b ) )
                        {
                            continue;
                        }
                        // The crossed triangle is passed as its three edges, local indices 0, 1
                        // and 2 of triangle_b.
                        DoRepairIntersection repair{ *this, surface_a, edge_a,
                            surface_b,
                            { { triangle_b, 0 }, { triangle_b, 1 },
                                { triangle_b, 2 } } };
                        update_surfaces( repair.apply() );
                    }
                    impl_->modifier.clean_triangles_surfaces();
                }
                else
                {
                    break;
                }
                result = true;
                // `iteration` counts the rounds that found something; the round that reaches the
                // limit still makes its repairs before throwing.
                if( iteration == PAIR_DETECTION_LIMIT )
                {
                    throw lumbra_exception(
                        "[RepairBRepSurfaces::repair_surface] Too many surface "
                        "repair occurs" );
                }
            }
        }
        return result;
    }

    void RepairBRepSurfaces::update_surfaces(
        const absl::flat_hash_set< uuid >& output_surfaces )
    {
        for( const auto& id : output_surfaces )
        {
            // Reset, not erased: cached_tree reads the entry with at(), so the key must stay.
            impl_->output_surface_trees.at( id ).reset();
            // The edited surfaces arrive as bare output uuids, so the component id is rebuilt with
            // the surface type to find the input twin to flag.
            const auto& input_id = impl_->data.from_output_id(
                ComponentID{ ComponentType{ SURFACE_TYPE }, id } );
            impl_->to_repair[input_id] = true;
        }
    }

    const AABBTree3D& RepairBRepSurfaces::input_surface_tree(
        const Surface3D& output_surface )
    {
        // Cached under the output surface's id, though built from the mesh of its input twin.
        return cached_tree(
            impl_->input_surface_trees, output_surface.id(), [&] {
                return create_aabb_tree(
                    triangulated_mesh( input_surface( output_surface ) ) );
            } );
    }

    const AABBTree3D& RepairBRepSurfaces::output_surface_tree(
        const Surface3D& output_surface )
    {
        return cached_tree(
            impl_->output_surface_trees, output_surface.id(), [&] {
                return create_aabb_tree( triangulated_mesh( output_surface ) );
            } );
    }

    const AABBTree3D& RepairBRepSurfaces::input_line_tree(
        const Line3D& output_line )
    {
        return cached_tree( impl_->input_line_trees, output_line.id(), [&] {
            return create_line_tree( input_line( output_line ).mesh() );
        } );
    }

    const Surface3D& RepairBRepSurfaces::input_surface(
        const Surface3D& output_surface ) const
    {
        return impl_->input.surface(
            impl_->data.from_output_id( output_surface.component_id() ) );
    }

    const Line3D& RepairBRepSurfaces::input_line(
        const Line3D& output_line ) const
    {
        return impl_->input.line(
            impl_->data.from_output_id( output_line.component_id() ) );
    }

    const Surface3D& RepairBRepSurfaces::output_surface(
        const Surface3D& input_surface ) const
    {
        return impl_->output.surface(
            impl_->data.output_id( input_surface.component_id() ) );
    }

    RepairBRepSurfaces::Data& RepairBRepSurfaces::data()
    {
        return impl_->data;
    }

    const BRep& RepairBRepSurfaces::output() const
    {
        return impl_->output;
    }

    BRepGeometricModifier& RepairBRepSurfaces::modifier()
    {
        return impl_->modifier;
    }

    const absl::flat_hash_map< uuid, std::vector< uuid > >&
    RepairBRepSurfaces::candidates() const
    {
        return impl_->candidates;
    }

    bool RepairBRepSurfaces::is_surface_to_repair(
        const uuid& input_surface ) const
    {
        // Only input surface ids have entries, filled by find_candidates.
        return impl_->to_repair.at( input_surface );
    }

    void RepairBRepSurfaces::repair_blocks()
    {
        // Each listed surface holds a single triangle; its split point is taken from the input
        // twin's mesh and tree before the split.
        for( const auto& id :
            thin_block_surfaces( impl_->output, impl_->logger ) )
        {
            const auto& surface = impl_->output.surface( id );
            const auto& mesh = triangulated_mesh( surface );
            const auto& input_mesh =
                triangulated_mesh( input_surface( surface ) );
            const auto& tree = input_surface_tree( surface );
            split_surface_triangle(
                surface, thin_surface_split_point( mesh, input_mesh, tree ) );
        }
    }

    void RepairBRepSurfaces::split_surface_triangle(
        const Surface3D& output_surface, const Point3D& point )
    {
        auto& builder = impl_->data.output_builder();
        // The mesh is reached through the same output builder that supplies the mesh builder
        // below, so the modifier reads and edits one mesh.
        const auto& mesh = dynamic_cast< const TriangulatedSurface3D& >(
            builder.modifiable_surface_mesh( output_surface.id() ) );
        auto mesh_builder = builder.surface_mesh_builder( output_surface.id() );
        TriangulatedSurfaceModifier3D mesh_modifier{ mesh, *mesh_builder };
        // The new mesh vertex is tied to a freshly created unique vertex, which no other component
        // shares yet.
        const auto vertex = mesh_modifier.split_triangle( 0, point ).vertex;
        const auto unique_vertex = builder.create_unique_vertex();
        builder.set_unique_vertex(
            { output_surface.component_id(), vertex }, unique_vertex );
        mesh_modifier.clean_triangles();
        // Nothing is flagged here: repair_blocks runs before the passes, while every input surface
        // is still flagged from construction.
        impl_->output_surface_trees.at( output_surface.id() ).reset();
    }
} // namespace morvel::detail

/*
 * Implements the shared model queries by delegating to a `ModelCore` held through `core_`. The
 * core stores one record per component (its kind, its component pointer and its relationship
 * lists) plus the ties between component mesh vertices and unique vertices. Most queries first
 * resolve a uuid to a record, passing a `CallSite` with the model name and the public method name
 * so a failed lookup reports where it came from. The record's untyped `Component` pointer lists
 * are then exposed as typed `ComponentRange` views or counted. Geometry queries read the component
 * meshes, and the unique-vertex queries filter the core's tie list for one unique vertex.
 */
#include <lumbra/model/model_base.hpp>

#include <lumbra/model/internal/model_core.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Wraps an untyped span as a range of `C` without checking. The caller must pass a
            // list whose entries are all of class `C`, such as the corner list of the core or a
            // line's boundary list.
            template < typename C >
            ComponentRange< C > as_range(
                std::span< Component< C::dim >* const > components )
            {
                return ComponentRange< C >{ components };
            }

            // Total number of related components over all kinds, for relationships stored as one
            // list per kind. For example, 2 internal corners and 1 internal line give 3.
            template < index_t dimension >
            index_t count(
                const std::array< std::vector< Component< dimension >* >,
                    NB_COMPONENT_KINDS >& lists )
            {
                index_t total{ 0 };
                for( const auto& list : lists )
                {
                    total += static_cast< index_t >( list.size() );
                }
                return total;
            }

            // Grows `box` by the mesh box of each component in the list. The downcast to `C`
            // relies on the list holding only `C` components, which holds because each call passes
            // the core's list for the matching kind.
            template < typename C >
            void add_boxes( BoundingBox< C::dim >& box,
                std::span< Component< C::dim >* const > components )
            {
                for( const auto* component : components )
                {
                    box.add_box( static_cast< const C& >( *component )
                                     .mesh()
                                     .bounding_box() );
                }
            }
        } // namespace

        // The names are handed to the core, which uses the model name in the `CallSite` of every
        // lookup below.
        template < index_t dimension >
        ModelBase< dimension >::ModelBase(
            std::string_view model_name, std::string_view builder_name )
            : core_{ std::make_unique< ModelCore< dimension > >(
                model_name, builder_name ) }
        {
        }

        // Defaulted here rather than in the header because `ModelCore` is only complete in this
        // file, and `unique_ptr` needs the full type to delete it.
        template < index_t dimension >
        ModelBase< dimension >::~ModelBase() = default;

        // Moves the `core_` pointer, so builders holding the core follow the content. The
        // moved-from model keeps a null `core_`, which is why it may only be destroyed or assigned
        // to.
        template < index_t dimension >
        ModelBase< dimension >::ModelBase( ModelBase&& ) noexcept = default;

        template < index_t dimension >
        ModelBase< dimension >& ModelBase< dimension >::operator=(
            ModelBase&& ) noexcept = default;

        template < index_t dimension >
        const ModelCore< dimension >& ModelBase< dimension >::core() const
        {
            return *core_;
        }

        template < index_t dimension >
        const uuid& ModelBase< dimension >::id() const
        {
            return core_->id();
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_corners() const
        {
            // Counts through the typed range over the core's corner list, so the count and
            // `corners()` always agree.
            return corners().size();
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_lines() const
        {
            return lines().size();
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_surfaces() const
        {
            return surfaces().size();
        }

        template < index_t dimension >
        ComponentRange< Corner< dimension > >
        ModelBase< dimension >::corners() const
        {
            return as_range< Corner< dimension > >(
                core_->components( ComponentKind::corner ) );
        }

        template < index_t dimension >
        ComponentRange< Line< dimension > >
        ModelBase< dimension >::lines() const
        {
            return as_range< Line< dimension > >(
                core_->components( ComponentKind::line ) );
        }

        template < index_t dimension >
        ComponentRange< Surface< dimension > >
        ModelBase< dimension >::surfaces() const
        {
            return as_range< Surface< dimension > >(
                core_->components( ComponentKind::surface ) );
        }

        template < index_t dimension >
        const Corner< dimension >& ModelBase< dimension >::corner(
            const uuid& id ) const
        {
            // The core's typed lookup fails both for an unknown uuid and for a uuid of another
            // component type. The "corner" string names the caller in that failure.
            return core_->template component< Corner< dimension > >(
                id, { core_->model_name(), "corner" } );
        }

        template < index_t dimension >
        const Line< dimension >& ModelBase< dimension >::line(
            const uuid& id ) const
        {
            return core_->template component< Line< dimension > >(
                id, { core_->model_name(), "line" } );
        }

        template < index_t dimension >
        const Surface< dimension >& ModelBase< dimension >::surface(
            const uuid& id ) const
        {
            return core_->template component< Surface< dimension > >(
                id, { core_->model_name(), "surface" } );
        }

        template < index_t dimension >
        const Component< dimension >& ModelBase< dimension >::component(
            const uuid& id ) const
        {
            // Any component type is accepted, so the record's pointer is returned as the base
            // class with no cast.
            return *core_->record( id, { core_->model_name(), "component" } )
                        .component;
        }

        template < index_t dimension >
        const ComponentType& ModelBase< dimension >::component_type(
            const uuid& id ) const
        {
            return core_->record(
                            id, { core_->model_name(), "component_type" } )
                .component->component_type();
        }

        template < index_t dimension >
        std::span< Component< dimension >* const >
        ModelBase< dimension >::boundary_list(
            const Component< dimension >& component,
            std::string_view method ) const
        {
            // The record's boundary list mixes no kinds, since a component's boundaries are one
            // dimension lower (a line's are corners, a surface's are lines), so callers can wrap
            // it with one type.
            return core_
                ->record(
                    component.component_id(), { core_->model_name(), method } )
                .boundaries;
        }

        template < index_t dimension >
        std::span< Component< dimension >* const >
        ModelBase< dimension >::incidence_list(
            const Component< dimension >& component,
            std::string_view method ) const
        {
            return core_
                ->record(
                    component.component_id(), { core_->model_name(), method } )
                .incidences;
        }

        template < index_t dimension >
        std::span< Component< dimension >* const >
        ModelBase< dimension >::internal_list(
            const Component< dimension >& component, const ComponentType& type,
            std::string_view method ) const
        {
            const auto& record = core_->record(
                component.component_id(), { core_->model_name(), method } );
            // Internals are stored as one list per kind, and `type` selects which list. The
            // optional returned by `component_kind` is dereferenced unchecked, so `type` must map
            // to a kind; the callers below pass only the static types of `Corner` and `Line`.
            return record
                .internals[static_cast< index_t >( *component_kind( type ) )];
        }

        template < index_t dimension >
        std::span< Component< dimension >* const >
        ModelBase< dimension >::embedding_list(
            const Component< dimension >& component, const ComponentType& type,
            std::string_view method ) const
        {
            const auto& record = core_->record(
                component.component_id(), { core_->model_name(), method } );
            // Embeddings follow the same per-kind layout and the same precondition on `type` as
            // internals.
            return record
                .embeddings[static_cast< index_t >( *component_kind( type ) )];
        }

        template < index_t dimension >
        ComponentRange< Corner< dimension > >
        ModelBase< dimension >::boundaries(
            const Line< dimension >& line ) const
        {
            // The method name passed down is the public query's name, so a line missing from the
            // model is reported as a failure of `boundaries`.
            return as_range< Corner< dimension > >(
                boundary_list( line, "boundaries" ) );
        }

        template < index_t dimension >
        ComponentRange< Line< dimension > > ModelBase< dimension >::boundaries(
            const Surface< dimension >& surface ) const
        {
            return as_range< Line< dimension > >(
                boundary_list( surface, "boundaries" ) );
        }

        template < index_t dimension >
        ComponentRange< Line< dimension > > ModelBase< dimension >::incidences(
            const Corner< dimension >& corner ) const
        {
            return as_range< Line< dimension > >(
                incidence_list( corner, "incidences" ) );
        }

        template < index_t dimension >
        ComponentRange< Surface< dimension > >
        ModelBase< dimension >::incidences(
            const Line< dimension >& line ) const
        {
            return as_range< Surface< dimension > >(
                incidence_list( line, "incidences" ) );
        }

        template < index_t dimension >
        ComponentRange< Corner< dimension > >
        ModelBase< dimension >::internal_corners(
            const Surface< dimension >& surface ) const
        {
            // Only the corner sublist of the surface's internals is returned; internal lines come
            // from `internal_lines`.
            return as_range< Corner< dimension > >( internal_list( surface,
                Corner< dimension >::component_type_static(),
                "internal_corners" ) );
        }

        template < index_t dimension >
        ComponentRange< Line< dimension > >
        ModelBase< dimension >::internal_lines(
            const Surface< dimension >& surface ) const
        {
            return as_range< Line< dimension > >( internal_list( surface,
                Line< dimension >::component_type_static(),
                "internal_lines" ) );
        }

        template < index_t dimension >
        ComponentRange< Surface< dimension > >
        ModelBase< dimension >::embedding_surfaces(
            const Corner< dimension >& corner ) const
        {
            return as_range< Surface< dimension > >( embedding_list( corner,
                Surface< dimension >::component_type_static(),
                "embedding_surfaces" ) );
        }

        template < index_t dimension >
        ComponentRange< Surface< dimension > >
        ModelBase< dimension >::embedding_surfaces(
            const Line< dimension >& line ) const
        {
            return as_range< Surface< dimension > >( embedding_list( line,
                Surface< dimension >::component_type_static(),
                "embedding_surfaces" ) );
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_boundaries( const uuid& id ) const
        {
            // Counts straight from the stored list, so the uuid may name a component of any type,
            // unlike the typed queries above.
            return static_cast< index_t >(
                core_->record( id, { core_->model_name(), "nb_boundaries" } )
                    .boundaries.size() );
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_incidences( const uuid& id ) const
        {
            return static_cast< index_t >(
                core_->record( id, { core_->model_name(), "nb_incidences" } )
                    .incidences.size() );
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_internals( const uuid& id ) const
        {
            // Sums over every per-kind internal list, unlike `internal_corners`, which reads only
            // one of them.
            return count< dimension >(
                core_->record( id, { core_->model_name(), "nb_internals" } )
                    .internals );
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_embeddings( const uuid& id ) const
        {
            return count< dimension >(
                core_->record( id, { core_->model_name(), "nb_embeddings" } )
                    .embeddings );
        }

        template < index_t dimension >
        bool ModelBase< dimension >::is_boundary(
            const Component< dimension >& boundary,
            const Component< dimension >& incident ) const
        {
            // One `CallSite` serves both lookups, so a failure on either component is reported as
            // a failure of `is_boundary`. The first index passed is the bounding component and the
            // second the one it bounds; swapping them asks the reverse question.
            const CallSite site{ core_->model_name(), "is_boundary" };
            return core_->has_relationship( RelationKind::boundary,
                core_->record_index( boundary.component_id(), site ),
                core_->record_index( incident.component_id(), site ) );
        }

        template < index_t dimension >
        bool ModelBase< dimension >::is_internal(
            const Component< dimension >& internal,
            const Component< dimension >& embedding ) const
        {
            const CallSite site{ core_->model_name(), "is_internal" };
            return core_->has_relationship( RelationKind::internal,
                core_->record_index( internal.component_id(), site ),
                core_->record_index( embedding.component_id(), site ) );
        }

        template < index_t dimension >
        BoundingBox< dimension > ModelBase< dimension >::bounding_box() const
        {
            // Starts from a default box. A model with no component meshes therefore returns it
            // unchanged, which is the empty box the header promises.
            BoundingBox< dimension > box;
            add_boxes< Corner< dimension > >(
                box, core_->components( ComponentKind::corner ) );
            add_boxes< Line< dimension > >(
                box, core_->components( ComponentKind::line ) );
            add_boxes< Surface< dimension > >(
                box, core_->components( ComponentKind::surface ) );
            // The discarded branch keeps `Block<2>` from being instantiated for 2D models.
            if constexpr( dimension == 3 )
            {
                add_boxes< Block< dimension > >(
                    box, core_->components( ComponentKind::block ) );
            }
            return box;
        }

        template < index_t dimension >
        bool ModelBase< dimension >::is_closed(
            const Line< dimension >& line ) const
        {
            const CallSite site{ core_->model_name(), "is_closed" };
            // The line is resolved to a record index once, and that index is reused both to reach
            // the mesh and to look up the unique vertices of its free ends.
            const auto index = core_->record_index( line.component_id(), site );
            const auto& mesh = static_cast< const Line< dimension >& >(
                *core_->record( index ).component )
                                   .mesh();
            bool has_edges{ false };
            // At most two free ends are ever stored, since a third makes the line open, so the
            // inline capacity of 2 is always enough.
            absl::InlinedVector< index_t, 2 > free_ends;
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                // Vertices with no edges are skipped: isolated vertices neither close nor open the
                // line.
                const auto nb_edges = mesh.edges_around_vertex( v ).size();
                if( nb_edges == 0 )
                {
                    continue;
                }
                has_edges = true;
                // A vertex with three or more edges is a branching point, so the line cannot be a
                // single closed curve.
                if( nb_edges > 2 )
                {
                    return false;
                }
                if( nb_edges == 1 )
                {
                    // This would be a third vertex with one edge. A chain has at most two ends, so
                    // the answer is already open.
                    if( free_ends.size() == 2 )
                    {
                        return false;
                    }
                    free_ends.push_back( v );
                }
            }
            // A mesh with no edges at all, empty or made only of isolated vertices, is never
            // closed.
            if( !has_edges )
            {
                return false;
            }
            // Every vertex with edges has exactly two of them, which makes the edges form loops.
            if( free_ends.empty() )
            {
                return true;
            }
            // The only size left here is 1: a single free end cannot be joined to anything.
            if( free_ends.size() != 2 )
            {
                return false;
            }
            // With two free ends, the line is closed only when both are tied to the same unique
            // vertex. For example, in a chain 0-1-2-3 where vertices 0 and 3 are tied to unique
            // vertex 7, both lookups give 7 and the result is true. The `NO_ID` check stops two
            // untied ends, which both give `NO_ID`, from comparing equal.
            const auto first =
                core_->unique_vertex( index, free_ends[0], site );
            return first != NO_ID
                   && first
                          == core_->unique_vertex( index, free_ends[1], site );
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::nb_unique_vertices() const
        {
            return core_->nb_unique_vertices();
        }

        template < index_t dimension >
        index_t ModelBase< dimension >::unique_vertex(
            const ComponentMeshVertex& component_vertex ) const
        {
            return core_->unique_vertex(
                component_vertex, { core_->model_name(), "unique_vertex" } );
        }

        template < index_t dimension >
        std::vector< ComponentMeshVertex >
        ModelBase< dimension >::component_mesh_vertices(
            index_t unique_vertex ) const
        {
            // Each tie pairs a record index with a mesh vertex index. The core converts each one
            // into a `ComponentMeshVertex` carrying the component's identity, keeping tying order.
            const auto& ties = core_->tied_vertices( unique_vertex,
                { core_->model_name(), "component_mesh_vertices" } );
            std::vector< ComponentMeshVertex > result;
            result.reserve( ties.size() );
            for( const auto& tie : ties )
            {
                result.push_back( core_->component_mesh_vertex( tie ) );
            }
            return result;
        }

        template < index_t dimension >
        std::vector< index_t > ModelBase< dimension >::component_mesh_vertices(
            index_t unique_vertex, const uuid& component ) const
        {
            const CallSite site{ core_->model_name(),
                "component_mesh_vertices" };
            // The unique vertex is validated before the component, so when both are bad, the
            // unique-vertex failure is the one reported.
            const auto& ties = core_->tied_vertices( unique_vertex, site );
            const auto index = core_->record_index( component, site );
            std::vector< index_t > result;
            for( const auto& tie : ties )
            {
                // Ties store record indices, so the uuid is converted once and compared as an
                // index. One component may have several vertices tied to the same unique vertex;
                // in the closed-chain example above, the line gives {0, 3}.
                if( tie.component == index )
                {
                    result.push_back( tie.vertex );
                }
            }
            return result;
        }

        template < index_t dimension >
        std::vector< ComponentMeshVertex >
        ModelBase< dimension >::component_mesh_vertices(
            index_t unique_vertex, const ComponentType& type ) const
        {
            // The tie list is fetched before the type is checked. An invalid unique vertex
            // therefore still fails even when the type has no kind.
            const auto& ties = core_->tied_vertices( unique_vertex,
                { core_->model_name(), "component_mesh_vertices" } );
            std::vector< ComponentMeshVertex > result;
            const auto kind = component_kind( type );
            // A type with no component kind matches no record, so the result is empty rather than
            // a failure.
            if( !kind )
            {
                return result;
            }
            for( const auto& tie : ties )
            {
                // Filters on the kind stored in each tie's record, so no component object is
                // touched.
                if( core_->record( tie.component ).kind == *kind )
                {
                    result.push_back( core_->component_mesh_vertex( tie ) );
                }
            }
            return result;
        }

        template < index_t dimension >
        bool ModelBase< dimension >::has_component_mesh_vertices(
            index_t unique_vertex, const ComponentType& type ) const
        {
            const auto& ties = core_->tied_vertices( unique_vertex,
                { core_->model_name(), "has_component_mesh_vertices" } );
            const auto kind = component_kind( type );
            if( !kind )
            {
                return false;
            }
            // Stops at the first tie whose component has the requested kind, rather than building
            // the list as `component_mesh_vertices` does.
            for( const auto& tie : ties )
            {
                if( core_->record( tie.component ).kind == *kind )
                {
                    return true;
                }
            }
            return false;
        }

        // The template definitions live in this file, so only these two dimensions are available
        // to other files; other dimensions would fail to link.
        template class ModelBase< 2 >;
        template class ModelBase< 3 >;
    } // namespace detail
} // namespace morvel

/*
 * Keeps a model's components and the links between them in one ModelCore per model. Each component
 * gets a record at a fixed position, is found by uuid through a hash map, and is also listed per
 * kind in adding order. Relationships are stored twice: as lists on both records and as one
 * ordered list of position triples. Unique vertices are numbered from zero and held in fixed-size
 * blocks, each keeping a reverse list of (record, vertex) ties. The forward tie lives both in a
 * mesh vertex attribute and in the record's known_ties vector, and retie and
 * update_unique_vertices keep all three in step. Lookups by uuid try a per-thread cache of the
 * last record found first.
 */
#include <lumbra/model/internal/model_core.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <absl/container/flat_hash_set.h>

#include <lumbra/model/unique_vertex_attribute.hpp>

namespace morvel
{
    namespace detail
    {
        namespace
        {
            // Lists of unique vertices per block: a block is allocated whole,
            // small enough to come from the heap rather than a fresh mapping.
            constexpr index_t BLOCK_BITS = 12;
            // Each block holds 4096 unique vertices. Vertex u lives in block u >> 12 at slot u &
            // 4095, so vertex 5000 is slot 904 of block 1.
            constexpr index_t BLOCK_SIZE = index_t{ 1 } << BLOCK_BITS;
            constexpr index_t BLOCK_MASK = BLOCK_SIZE - 1;

            /// Sizes the ties known of a component to `size` (new entries
            /// untied), keeping room for half as many again: meshes mostly
            /// grow a vertex at a time, and a vector left at its exact size
            /// would be copied whole at the next vertex.
            void resize_known_ties(
                std::vector< index_t >& known, std::size_t size )
            {
                // The reserve happens only when size outgrows capacity. From an empty vector,
                // sizing to 10 reserves 15, so ties up to vertex 14 need no new allocation.
                if( size > known.capacity() )
                {
                    known.reserve( size + size / 2 );
                }
                // Only new slots are filled with NO_ID; existing ties are kept, and a smaller size
                // drops the tail.
                known.resize( size, NO_ID );
            }

            // Serial 0 is never given: the memory below starts empty.
            std::atomic< std::uint64_t > next_model_serial{ 1 };

            /// The last component found by find_record in this thread.
            struct LastFound
            {
                // Starts at 0, which no model gets, so a thread's first lookup always falls
                // through to the hash map.
                std::uint64_t serial{ 0 };
                index_t index{ NO_ID };
            };
            // thread_local, so each thread keeps its own guess without locking. One guess is
            // shared by all models, and the serial tells which model it belongs to.
            thread_local LastFound last_found;

            template < typename... Pieces >
            [[noreturn]] void fail(
                const CallSite& site, const Pieces&... pieces )
            {
                // Messages read "[Class::method] " followed by the pieces. Being [[noreturn]],
                // callers need no return after calling it.
                throw lumbra_exception(
                    "[", site.class_name, "::", site.method, "] ", pieces... );
            }
        } // namespace

        // Compares the type's name with each kind's name in turn. A name matching none gives
        // nullopt, which record_index reports as an unknown component type.
        std::optional< ComponentKind > component_kind(
            const ComponentType& type )
        {
            // Asked at every look-up by ComponentID: the names are fetched
            // once.
            static const auto names = [] {
                // The static is initialised once, on the first call, even when several threads
                // make that first call together.
                std::array< std::string_view, NB_COMPONENT_KINDS > result;
                for( index_t k = 0; k < NB_COMPONENT_KINDS; k++ )
                {
                    result[k] = component_kind_name(
                        static_cast< ComponentKind >( k ) );
                }
                return result;
            }();
            for( index_t k = 0; k < NB_COMPONENT_KINDS; k++ )
            {
                if( type.get() == names[k] )
                {
                    return static_cast< ComponentKind >( k );
                }
            }
            return std::nullopt;
        }

        // Each core takes the next serial. Relaxed ordering is enough because fetch_add alone
        // makes the values distinct. Since serials key the per-thread cache, a remembered index is
        // only tried in the core that stored it, even if another core later occupies the same
        // address.
        template < index_t dimension >
        ModelCore< dimension >::ModelCore(
            std::string_view model_name, std::string_view builder_name )
            : serial_(
                next_model_serial.fetch_add( 1, std::memory_order_relaxed ) ),
              model_name_( model_name ),
              builder_name_( builder_name )
        {
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::find_record( const uuid& id ) const
        {
            // Edits and queries come in runs on one component (a split asks
            // for its line several times): the last component this thread
            // found in this model is tried first. Records are never
            // removed, so a remembered position stays valid.
            auto& last = last_found;
            // Both serial and uuid must match, because the cached index may by now name a
            // different component of this same core.
            if( last.serial == serial_
                && records_[last.index]->component->id() == id )
            {
                return last.index;
            }
            // A miss leaves the cache as it was, and NO_ID tells the record_index overloads to
            // fail.
            const auto found = record_of_.find( id );
            if( found == record_of_.end() )
            {
                return NO_ID;
            }
            last = { serial_, found->second };
            return found->second;
        }

        template < index_t dimension >
        ModelCore< dimension >::~ModelCore() = default;

        template < index_t dimension >
        const uuid& ModelCore< dimension >::id() const
        {
            return id_;
        }

        template < index_t dimension >
        std::string_view ModelCore< dimension >::model_name() const
        {
            return model_name_;
        }

        template < index_t dimension >
        std::string_view ModelCore< dimension >::builder_name() const
        {
            return builder_name_;
        }

        template < index_t dimension >
        std::span< Component< dimension >* const >
        ModelCore< dimension >::components( ComponentKind kind ) const
        {
            // The span views the kind's vector directly, in adding order. Adding another component
            // of the same kind may reallocate that vector, invalidating spans taken before.
            return ordered_[static_cast< index_t >( kind )];
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::record_index(
            const uuid& id, const CallSite& site ) const
        {
            const auto found = find_record( id );
            if( found == NO_ID )
            {
                fail( site, "No component with uuid ", id.string(), " in the ",
                    model_name_ );
            }
            return found;
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::record_index(
            ComponentKind kind, const uuid& id, const CallSite& site ) const
        {
            const auto found = find_record( id );
            if( found == NO_ID )
            {
                // A uuid used by no component at all gets this message; one used by a component of
                // another kind gets the longer message below, naming that kind.
                fail( site, "No ", component_kind_name( kind ), " with uuid ",
                    id.string(), " in the ", model_name_ );
            }
            const auto actual = records_[found]->kind;
            if( actual != kind )
            {
                fail( site, "No ", component_kind_name( kind ), " with uuid ",
                    id.string(), " in the ", model_name_, " (it is a ",
                    component_kind_name( actual ), ")" );
            }
            return found;
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::record_index(
            const ComponentID& id, const CallSite& site ) const
        {
            // The type string is decoded to a kind first, so a ComponentID of a known type but the
            // wrong uuid fails with the kind-checking message.
            const auto kind = component_kind( id.type() );
            if( !kind )
            {
                fail( site, "Unknown component type ", id.type().get(),
                    " for uuid ", id.id().string() );
            }
            return record_index( *kind, id.id(), site );
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::nb_records() const
        {
            return static_cast< index_t >( records_.size() );
        }

        template < index_t dimension >
        const ComponentRecord< dimension >& ModelCore< dimension >::record(
            index_t index ) const
        {
            // index must be below nb_records(); records hold no bounds check.
            return *records_[index];
        }

        template < index_t dimension >
        ComponentRecord< dimension >& ModelCore< dimension >::record(
            index_t index )
        {
            return *records_[index];
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::add_component( ComponentKind kind,
            std::unique_ptr< Component< dimension > > component,
            const VertexSet& mesh, const CallSite& site )
        {
            // The new record's position is the count before the push, so it equals its index in
            // records_ afterwards.
            const auto index = static_cast< index_t >( records_.size() );
            // The uuid is claimed first. On a duplicate, fail throws before records_ or ordered_
            // change, and the component passed in is destroyed along with its parameter.
            const auto inserted = record_of_.emplace( component->id(), index );
            if( !inserted.second )
            {
                fail( site, "A component with uuid ", component->id().string(),
                    " already exists in the ", model_name_ );
            }
            auto record = std::make_unique< ComponentRecord< dimension > >();
            record->kind = kind;
            record->component = std::move( component );
            // ordered_ stores raw pointers, while the record keeps ownership of the component.
            ordered_[static_cast< index_t >( kind )].push_back(
                record->component.get() );
            records_.push_back( std::move( record ) );
            attach_mesh( index, mesh );
            return index;
        }

        template < index_t dimension >
        void ModelCore< dimension >::attach_mesh(
            index_t index, const VertexSet& mesh )
        {
            auto& record = *records_[index];
            auto& attributes = mesh.vertex_attribute_manager();
            // A mesh handed over may carry ties of another model: they mean
            // nothing here.
            attributes.delete_attribute( UNIQUE_VERTEX_ATTRIBUTE_NAME );
            // The fresh attribute reads NO_ID for every vertex, matching the cleared known_ties.
            record.ties =
                attributes
                    .find_or_create_attribute< VariableAttribute, index_t >(
                        UNIQUE_VERTEX_ATTRIBUTE_NAME, NO_ID,
                        AttributeProperties{ false, false } );
            record.mesh = &mesh;
            // Clearing known_ties leaves the reverse lists alone, so ties of a mesh the record
            // held before must be removed with untie_all before another mesh is attached.
            record.known_ties.clear();
        }

        template < index_t dimension >
        void ModelCore< dimension >::add_relationship(
            RelationKind kind, index_t from, index_t to )
        {
            // Duplicates stop here, so relationships_ holds each (kind, from, to) once, in the
            // order it was first added.
            if( has_relationship( kind, from, to ) )
            {
                return;
            }
            auto& from_record = *records_[from];
            auto& to_record = *records_[to];
            if( kind == RelationKind::boundary )
            {
                // Boundary lists are not split by kind: `from` lists what it bounds, and `to`
                // lists what bounds it.
                from_record.incidences.push_back( to_record.component.get() );
                to_record.boundaries.push_back( from_record.component.get() );
            }
            else
            {
                // Internal lists are split by the other side's kind, so has_relationship only
                // scans components of the kind in question.
                from_record.embeddings[static_cast< index_t >( to_record.kind )]
                    .push_back( to_record.component.get() );
                to_record.internals[static_cast< index_t >( from_record.kind )]
                    .push_back( from_record.component.get() );
            }
            relationships_.push_back( { kind, from, to } );
        }

        template < index_t dimension >
        void ModelCore< dimension >::add_relationship( RelationKind kind,
            ComponentKind from_kind, const uuid& from, ComponentKind to_kind,
            const uuid& to, const CallSite& site )
        {
            // The two record_index calls are arguments, whose evaluation order C++ leaves
            // unspecified, so either uuid may be the one reported when both are wrong.
            add_relationship( kind, record_index( from_kind, from, site ),
                record_index( to_kind, to, site ) );
        }

        template < index_t dimension >
        bool ModelCore< dimension >::has_relationship(
            RelationKind kind, index_t from, index_t to ) const
        {
            const auto& from_record = *records_[from];
            const auto& to_record = *records_[to];
            const auto& related =
                kind == RelationKind::boundary
                    ? from_record.incidences
                    : from_record
                          .embeddings[static_cast< index_t >( to_record.kind )];
            // A linear scan of one list, whose cost grows with how many components `from` is
            // already related to.
            return std::ranges::find( related, to_record.component.get() )
                   != related.end();
        }

        template < index_t dimension >
        const std::vector< Relationship >&
        ModelCore< dimension >::relationships() const
        {
            return relationships_;
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::nb_unique_vertices() const
        {
            return nb_unique_vertices_;
        }

        template < index_t dimension >
        TiedVertices& ModelCore< dimension >::ties_of( index_t unique_vertex )
        {
            // No range check is made here; the public paths call check_unique_vertex first.
            return unique_vertex_blocks_[unique_vertex >> BLOCK_BITS]
                                        [unique_vertex & BLOCK_MASK];
        }

        template < index_t dimension >
        const TiedVertices& ModelCore< dimension >::ties_of(
            index_t unique_vertex ) const
        {
            return unique_vertex_blocks_[unique_vertex >> BLOCK_BITS]
                                        [unique_vertex & BLOCK_MASK];
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::create_unique_vertices( index_t nb )
        {
            const auto first = nb_unique_vertices_;
            // Keeps first + nb at most NO_ID, so the highest number handed out is NO_ID - 1 and
            // never equals the NO_ID sentinel. Written as a subtraction, the test itself cannot
            // overflow.
            if( nb > NO_ID - first )
            {
                throw lumbra_exception( "[", builder_name_,
                    "::create_unique_vertices] Cannot create ", nb,
                    " unique vertices after ", first );
            }
            const auto end = first + nb;
            // Rounds end up to whole blocks, computed in std::size_t: end 5000 gives (5000 + 4095)
            // >> 12 = 2 blocks.
            const std::size_t nb_blocks =
                ( static_cast< std::size_t >( end ) + BLOCK_MASK )
                >> BLOCK_BITS;
            while( unique_vertex_blocks_.size() < nb_blocks )
            {
                // Blocks never move once allocated, so a reference to one unique vertex's list
                // stays valid while later blocks are pushed. nb = 0 allocates nothing and just
                // returns the current count.
                unique_vertex_blocks_.push_back(
                    std::make_unique< TiedVertices[] >( BLOCK_SIZE ) );
            }
            nb_unique_vertices_ = end;
            return first;
        }

        template < index_t dimension >
        void ModelCore< dimension >::check_unique_vertex(
            index_t unique_vertex, const CallSite& site ) const
        {
            if( unique_vertex >= nb_unique_vertices() )
            {
                fail( site, "Unique vertex ", unique_vertex,
                    " does not exist (the ", model_name_, " has ",
                    nb_unique_vertices(), ")" );
            }
        }

        template < index_t dimension >
        void ModelCore< dimension >::check_vertex(
            const ComponentRecord< dimension >& record, index_t vertex,
            const CallSite& site ) const
        {
            // Checks against the mesh as it is now, so vertices added to the mesh after it was
            // attached are accepted.
            const auto nb_vertices = record.mesh->nb_vertices();
            if( vertex >= nb_vertices )
            {
                fail( site, "Vertex ", vertex, " of ",
                    record.component->component_id().string(),
                    " does not exist (its mesh has ", nb_vertices,
                    " vertices)" );
            }
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::unique_vertex(
            const ComponentMeshVertex& cmv, const CallSite& site ) const
        {
            return unique_vertex(
                record_index( cmv.component_id, site ), cmv.vertex, site );
        }

        template < index_t dimension >
        index_t ModelCore< dimension >::unique_vertex(
            index_t index, index_t vertex, const CallSite& site ) const
        {
            const auto& record = *records_[index];
            check_vertex( record, vertex, site );
            // The forward tie is read from the mesh attribute rather than from known_ties.
            return record.ties->value( vertex );
        }

        template < index_t dimension >
        void ModelCore< dimension >::erase_tie(
            index_t unique_vertex, const TiedVertex& tie )
        {
            auto& ties = ties_of( unique_vertex );
            // Only the first matching tie is removed; a tie that is not listed is ignored.
            const auto found = std::ranges::find( ties, tie );
            if( found != ties.end() )
            {
                ties.erase( found );
            }
        }

        template < index_t dimension >
        void ModelCore< dimension >::set_unique_vertex( index_t index,
            index_t vertex, index_t unique_vertex, const CallSite& site )
        {
            // The unique vertex is checked before the mesh vertex, so a call where both are bad
            // reports the unique vertex.
            check_unique_vertex( unique_vertex, site );
            check_vertex( *records_[index], vertex, site );
            retie( index, vertex, unique_vertex );
        }

        template < index_t dimension >
        void ModelCore< dimension >::unset_unique_vertex(
            index_t index, index_t vertex, const CallSite& site )
        {
            // Untying targets NO_ID, so there is no unique vertex to check.
            check_vertex( *records_[index], vertex, site );
            retie( index, vertex, NO_ID );
        }

        template < index_t dimension >
        void ModelCore< dimension >::retie(
            index_t index, index_t vertex, index_t unique_vertex )
        {
            auto& record = *records_[index];
            index_t previous{ NO_ID };
            {
                // Ties of one component made from several threads share this
                // vector; the reverse lists below are per unique vertex.
                const std::lock_guard< std::mutex > lock{
                    record.known_ties_mutex
                };
                auto& known = record.known_ties;
                // known_ties grows only when a tie is made; untying a vertex past its end leaves
                // it unchanged and previous stays NO_ID. Growth reaches at least the mesh's vertex
                // count, so tying vertex 3 of a 10-vertex mesh with empty known_ties sizes it to
                // 10, with room for 15.
                if( vertex >= known.size() && unique_vertex != NO_ID )
                {
                    resize_known_ties( known,
                        std::max( vertex + 1, record.mesh->nb_vertices() ) );
                }
                if( vertex < known.size() )
                {
                    previous = std::exchange( known[vertex], unique_vertex );
                }
            }
            const TiedVertex tie{ index, vertex };
            // Retying to the same unique vertex touches neither list, so a tie is never pushed
            // twice. Moving vertex 4 from unique vertex 7 to 9 erases it from 7's list and pushes
            // it onto 9's.
            if( previous != unique_vertex )
            {
                if( previous != NO_ID )
                {
                    erase_tie( previous, tie );
                }
                if( unique_vertex != NO_ID )
                {
                    ties_of( unique_vertex ).push_back( tie );
                }
            }
            // The attribute is written in every case, outside the lock, so it matches known_ties
            // after each call.
            record.ties->set_value( vertex, unique_vertex );
        }

        template < index_t dimension >
        void ModelCore< dimension >::untie_all( index_t index )
        {
            // Removes each of the record's ties from the reverse lists and empties known_ties; the
            // mesh attribute is left as it was.
            auto& record = *records_[index];
            const auto& known = record.known_ties;
            for( index_t v = 0; v < known.size(); v++ )
            {
                if( known[v] != NO_ID )
                {
                    erase_tie( known[v], TiedVertex{ index, v } );
                }
            }
            record.known_ties.clear();
        }

        template < index_t dimension >
        void ModelCore< dimension >::update_unique_vertices( index_t index,
            std::span< const index_t > old2new, const CallSite& site )
        {
            auto& record = *records_[index];
            const auto& known = record.known_ties;
            const auto nb_vertices = record.mesh->nb_vertices();
            const auto& name = record.component->component_id();
            // Check everything before changing anything.
            std::vector< index_t > renumbered;
            // Sized to the mesh's count after cleaning, with the spare room resize_known_ties
            // keeps, since this vector becomes known_ties.
            resize_known_ties( renumbered, nb_vertices );
            for( index_t old_vertex = 0; old_vertex < known.size();
                 old_vertex++ )
            {
                const auto unique_vertex = known[old_vertex];
                if( unique_vertex == NO_ID )
                {
                    continue;
                }
                // Only tied vertices need an entry, so old2new may stop before an untied tail of
                // known_ties.
                if( old_vertex >= old2new.size() )
                {
                    fail( site, "The old-to-new vector has ", old2new.size(),
                        " entries but vertex ", old_vertex, " of ",
                        name.string(), " is tied" );
                }
                const auto new_vertex = old2new[old_vertex];
                if( new_vertex == NO_ID )
                {
                    continue;
                }
                if( new_vertex >= nb_vertices )
                {
                    fail( site, "Vertex ", old_vertex, " of ", name.string(),
                        " goes to vertex ", new_vertex, " but the mesh has ",
                        nb_vertices, " vertices" );
                }
                // Two tied vertices landing on the same new index would need two ties there, which
                // known_ties cannot hold.
                if( renumbered[new_vertex] != NO_ID )
                {
                    fail( site, "Two tied vertices of ", name.string(),
                        " go to vertex ", new_vertex );
                }
                renumbered[new_vertex] = unique_vertex;
            }
            absl::flat_hash_set< index_t > updated;
            // One unique vertex can appear several times in known_ties when two vertices of this
            // component share it. The set rewrites each list once, because applying old2new twice
            // to the same tie would move it again.
            for( const auto unique_vertex : known )
            {
                if( unique_vertex == NO_ID
                    || !updated.insert( unique_vertex ).second )
                {
                    continue;
                }
                auto& ties = ties_of( unique_vertex );
                for( auto& tie : ties )
                {
                    if( tie.component == index )
                    {
                        // tie.vertex is one of this component's tied old vertices, which the first
                        // pass checked lies inside old2new.
                        tie.vertex = old2new[tie.vertex];
                    }
                }
                // Ties whose vertex was removed now read NO_ID and are dropped; ties of other
                // components are left in place.
                ties.erase( std::remove_if( ties.begin(), ties.end(),
                                [index]( const TiedVertex& tie ) {
                                    return tie.component == index
                                           && tie.vertex == NO_ID;
                                } ),
                    ties.end() );
            }
            // The attribute normally moved with the vertices already; this
            // keeps it equal to the reverse table whatever the cleaning did.
            for( index_t v = 0; v < nb_vertices; v++ )
            {
                record.ties->set_value( v, renumbered[v] );
            }
            // With old2new {NO_ID, 0, 1} and known_ties {5, 6, NO_ID}, vertex 0's tie to 5 is
            // dropped from 5's list and vertex 1 becomes vertex 0 in 6's list. known_ties and the
            // attribute both end as {6, NO_ID}.
            record.known_ties = std::move( renumbered );
        }

        template < index_t dimension >
        const TiedVertices& ModelCore< dimension >::tied_vertices(
            index_t unique_vertex, const CallSite& site ) const
        {
            check_unique_vertex( unique_vertex, site );
            // The reference stays valid as more unique vertices are created, but its contents
            // change with any later tie to or from this vertex.
            return ties_of( unique_vertex );
        }

        template < index_t dimension >
        ComponentMeshVertex ModelCore< dimension >::component_mesh_vertex(
            const TiedVertex& tie ) const
        {
            // Turns a stored record position back into the component's ComponentID for callers
            // outside the core.
            return ComponentMeshVertex{
                records_[tie.component]->component->component_id(), tie.vertex
            };
        }

        // Only dimensions 2 and 3 are instantiated, matching ModelBuilderBase.
        template class ModelCore< 2 >;
        template class ModelCore< 3 >;
    } // namespace detail
} // namespace morvel

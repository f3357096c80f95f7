#pragma once
// What every mesh modifier reports about vertex identities: an edit that
// merges vertices (an edge collapse) keeps one of them, and
// updated_vertex(v) gives, for any vertex id v the mesh had since the
// modifier was built (or last cleaned), the id that stands for it now.
//
// Inserts never renumber or merge: updated_vertex is the identity for every
// vertex that no collapse merged. Merges form chains (A into B, then B into
// C gives C for A); look-ups shorten the chains they walk.
//
// Not thread safe: updated_vertex shortens chains, so even look-ups must
// not overlap other calls on the same modifier.

#include <memory>

#include <lumbra/basic/types.hpp>

namespace morvel
{
    class VertexSetModifier
    {
    public:
        VertexSetModifier();
        virtual ~VertexSetModifier();
        VertexSetModifier( const VertexSetModifier& ) = delete;
        VertexSetModifier& operator=( const VertexSetModifier& ) = delete;

        /// The current id of the vertex that had id `vertex`.
        [[nodiscard]] index_t updated_vertex( index_t vertex ) const;

    protected:
        /// `removed` now stands for `kept`, a current vertex.
        void merge_vertex( index_t removed, index_t kept );
        /// After a renumbering (cleaning): every id is current again.
        void forget_merges();

    private:
        struct Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace morvel

#pragma once
// The bounds of the frontal remesher's loops, and the warning a run gives
// when it reaches one.
//
// Each bound guards a loop against a fault or an input that would keep it
// going. A run that reaches one goes on as that loop says (a chain cut, a
// walk given up, the front stopped) and warns through the Logger, naming the
// surface it remeshes ("(unnamed)" when it was given none) and the bound.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <lumbra/basic/logger.hpp>
#include <lumbra/basic/types.hpp>
#include <lumbra/basic/uuid.hpp>

namespace morvel
{
    namespace detail
    {
        /// The longest border chain walked before its end vertex is forced
        /// to become a macro vertex; also the longest chain followed along
        /// an internal line.
        inline constexpr index_t MAX_BORDER_CHAIN_EDGES = 10001;

        /// The longest walk along one macro edge, in background edges.
        inline constexpr index_t MAX_MACRO_EDGE_STEPS = 10000;

        /// The longest chain of open macro edges followed before the rest
        /// starts chains of its own.
        inline constexpr index_t MAX_CYCLE_LENGTH = 1000;

        /// Queue pops of the advancing loop per background triangle at its
        /// start, on top of the elements queued then and EXTRA_POPS.
        inline constexpr std::size_t MAX_POPS_PER_TRIANGLE = 8;
        inline constexpr std::size_t EXTRA_POPS = 1024;

        /// Logs "<where> Surface <id>: <pieces>" as a warning.
        template < typename... Pieces >
        void warn_bound_reached( const std::optional< uuid >& surface,
            std::string_view where, const Pieces&... pieces )
        {
            Logger::warn( where, " Surface ",
                surface ? surface->string() : std::string{ "(unnamed)" }, ": ",
                pieces... );
        }
    } // namespace detail
} // namespace morvel

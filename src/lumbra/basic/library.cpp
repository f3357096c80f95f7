/*
 * Implements once-only initialisation of a Library. A fast atomic check comes first, then a second
 * check under the mutex. The running thread is recorded, so that re-entry from the same thread
 * throws instead of blocking forever on the mutex it already holds. The process-wide recursive
 * mutex used by find_or_create_library also lives here.
 */
#include <lumbra/basic/library.hpp>

#include <atomic>
#include <thread>

#include <lumbra/basic/lumbra_exception.hpp>

namespace morvel
{
    struct Library::Impl
    {
        std::mutex mutex;
        std::atomic< bool > initialized{ false };
        // Set while do_initialize() runs, to detect a library that asks
        // for itself from its own initialisation (waiting on the mutex would
        // never end).
        std::atomic< std::thread::id > initializing_thread{};
    };

    Library::Library() : impl_{ std::make_unique< Impl >() } {}

    Library::~Library() = default;

    void Library::call_initialize( std::string_view name )
    {
        // Acquire pairs with the release store at the end, so a caller that sees true also sees
        // everything do_initialize() wrote.
        if( impl_->initialized.load( std::memory_order_acquire ) )
        {
            return;
        }
        const auto this_thread = std::this_thread::get_id();
        if( impl_->initializing_thread.load() == this_thread )
        {
            throw lumbra_exception( "[Library::call_initialize] Library ", name,
                " depends on itself" );
        }
        const std::lock_guard< std::mutex > lock{ impl_->mutex };
        // Checked again under the lock, because another thread may have finished initialisation
        // while this one waited.
        if( impl_->initialized.load( std::memory_order_relaxed ) )
        {
            return;
        }
        // Clears the recorded thread even when do_initialize() throws, so a later call from this
        // thread retries instead of reporting a self-dependency.
        struct Running
        {
            explicit Running(
                std::atomic< std::thread::id >& thread_id, std::thread::id id )
                : thread( thread_id )
            {
                thread.store( id );
            }
            ~Running()
            {
                thread.store( std::thread::id{} );
            }
            std::atomic< std::thread::id >& thread;
        } running{ impl_->initializing_thread, this_thread };
        do_initialize();
        impl_->initialized.store( true, std::memory_order_release );
    }

    bool Library::is_initialized() const
    {
        return impl_->initialized.load( std::memory_order_acquire );
    }

    namespace detail
    {
        std::recursive_mutex& library_creation_mutex()
        {
            static std::recursive_mutex mutex;
            return mutex;
        }
    } // namespace detail
} // namespace morvel

/*
 * Turns whatever exception is being handled into a Failure or into text, by rethrowing it and
 * sorting it by type. Both functions must therefore be called from within a catch block.
 */
#include "sdk_wrapper/api/failure.h"

#include <exception>

namespace sdk_wrapper::api {

Failure Failure::fromCurrentException()
{
    // Most specific kinds first, so each error keeps its kind and its text form.
    try {
        // With no exception in flight, this statement terminates the program.
        throw;
    } catch (const TransportClosedError& error) {
        // The error is copied by its static type, so catching it through a base class first would
        // cut it down to that base.
        return of(error);
    } catch (const RequestTimeoutError& error) {
        return of(error);
    } catch (const RequestCancelledError& error) {
        return of(error);
    } catch (const common::IndexError& error) {
        return of(error);
    } catch (const common::RangeError& error) {
        return of(error);
    } catch (const common::ArgumentError& error) {
        return of(error);
    } catch (const common::StateError& error) {
        return of(error);
    } catch (const common::LateInitializationError& error) {
        return of(error);
    } catch (const common::Error& error) {
        return of(error);
    } catch (...) {
        // The exception is still being handled here, so currentExceptionText can rethrow it once
        // more to read its text.
        return of(common::ArgumentError(currentExceptionText()));
    }
}

std::string currentExceptionText()
{
    try {
        throw;
    } catch (const common::Error& error) {
        return error.toString();
    } catch (const common::Exception& exception) {
        return exception.toString();
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

} // namespace sdk_wrapper::api

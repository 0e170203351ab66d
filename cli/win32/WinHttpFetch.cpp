#include "cli/win32/WinHttpFetch.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>

#include "platform/runtime/ProgramVersion.h"
#include "platform/winapi/Handles.h"
#include "platform/winapi/Utf16.h"

namespace cliwin {

namespace {

// What the fetch calls, as winhttp.dll exports it.
struct WinHttpApi {
  decltype(&::WinHttpOpen) open;
  decltype(&::WinHttpCloseHandle) closeHandle;
  decltype(&::WinHttpSetTimeouts) setTimeouts;
  decltype(&::WinHttpCrackUrl) crackUrl;
  decltype(&::WinHttpConnect) connect;
  decltype(&::WinHttpOpenRequest) openRequest;
  decltype(&::WinHttpSetOption) setOption;
  decltype(&::WinHttpQueryOption) queryOption;
  decltype(&::WinHttpSendRequest) sendRequest;
  decltype(&::WinHttpReceiveResponse) receiveResponse;
  decltype(&::WinHttpQueryHeaders) queryHeaders;
  decltype(&::WinHttpReadData) readData;
};

template <typename Function>
bool Bind(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *function != nullptr;
}

HMODULE LoadFromSystem32() {
  HMODULE module = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows 7 without KB2533623 does not know the flag: System32's full path then.
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    wchar_t system[MAX_PATH];
    const UINT lengthChars = GetSystemDirectoryW(system, MAX_PATH);
    if (lengthChars != 0 && lengthChars < MAX_PATH)
      module = LoadLibraryExW((std::wstring(system, lengthChars) + L"\\winhttp.dll").c_str(),
                              nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  return module;
}

// Loaded on the first call and kept for the life of the process, as an import would be; null
// when this Windows has no WinHTTP that gives all of it.
const WinHttpApi* WinHttp() {
  static const WinHttpApi* const api = []() -> const WinHttpApi* {
    static WinHttpApi loaded;
    const HMODULE module = LoadFromSystem32();
    const bool bound = module != nullptr && Bind(module, "WinHttpOpen", &loaded.open) &&
                       Bind(module, "WinHttpCloseHandle", &loaded.closeHandle) &&
                       Bind(module, "WinHttpSetTimeouts", &loaded.setTimeouts) &&
                       Bind(module, "WinHttpCrackUrl", &loaded.crackUrl) &&
                       Bind(module, "WinHttpConnect", &loaded.connect) &&
                       Bind(module, "WinHttpOpenRequest", &loaded.openRequest) &&
                       Bind(module, "WinHttpSetOption", &loaded.setOption) &&
                       Bind(module, "WinHttpQueryOption", &loaded.queryOption) &&
                       Bind(module, "WinHttpSendRequest", &loaded.sendRequest) &&
                       Bind(module, "WinHttpReceiveResponse", &loaded.receiveResponse) &&
                       Bind(module, "WinHttpQueryHeaders", &loaded.queryHeaders) &&
                       Bind(module, "WinHttpReadData", &loaded.readData);
    return bound ? &loaded : nullptr;
  }();
  return api;
}

// Only ever given a handle that WinHttp() made possible.
void CloseInternet(HINTERNET handle) noexcept {
  WinHttp()->closeHandle(handle);
}
// Sessions, connections and requests alike.
using UniqueInternet = winapi::UniqueHandle<HINTERNET, CloseInternet, winapi::Null<HINTERNET>>;

cli::Fetched Outcome(cli::Fetched::Outcome outcome) {
  cli::Fetched fetched;
  fetched.outcome = outcome;
  return fetched;
}

cli::Fetched Failure(std::string reason) {
  cli::Fetched fetched = Outcome(cli::Fetched::Outcome::Failed);
  fetched.reason = std::move(reason);
  return fetched;
}

// WinHTTP's error, in words or as the outcome it is.
cli::Fetched FromError(DWORD error) {
  // Wine's WinHTTP passes some of Winsock's codes on (WSAETIMEDOUT, WSAECONNREFUSED,
  // WSAECONNRESET) where Windows' gives its own.
  constexpr DWORD kSocketTimedOut = 10060;
  constexpr DWORD kSocketRefused = 10061;
  constexpr DWORD kSocketReset = 10054;
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case kSocketTimedOut:
      return Outcome(cli::Fetched::Outcome::TimedOut);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return Failure("the server's name could not be resolved");
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case kSocketRefused:
      return Failure("the server could not be reached");
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case kSocketReset:
      return Failure("the connection was closed or reset");
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return Failure("the server's answer is not HTTP");
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return Failure("a redirect could not be followed (none from https to http is)");
    case ERROR_WINHTTP_SECURE_FAILURE:
      return Failure("no secure connection: the server's certificate or TLS was not accepted");
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return Failure("not an address WinHTTP can use");
    default:
      return Failure("WinHTTP error " + std::to_string(error));
  }
}

cli::Fetched LastError() {
  return FromError(GetLastError());
}

// A header of the answer as text; empty where there is none.
std::wstring Header(const WinHttpApi& api, HINTERNET request, DWORD query) {
  DWORD sizeBytes = 0;
  api.queryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                   &sizeBytes, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sizeBytes == 0)
    return std::wstring();
  std::wstring text(sizeBytes / sizeof(wchar_t), L'\0');
  if (!api.queryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &sizeBytes,
                        WINHTTP_NO_HEADER_INDEX))
    return std::wstring();
  text.resize(sizeBytes / sizeof(wchar_t));
  return text;
}

// Content-Length, where the answer has one that is a number.
std::optional<unsigned long long> ContentLength(const WinHttpApi& api, HINTERNET request) {
  const std::wstring text = Header(api, request, WINHTTP_QUERY_CONTENT_LENGTH);
  std::string digits;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9')
      return std::nullopt;
    digits += static_cast<char>(c);
  }
  unsigned long long length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  return length;
}

// Where the answer came from in the end, after the redirects WinHTTP followed.
std::string FinalUrl(const WinHttpApi& api, HINTERNET request) {
  DWORD sizeBytes = 0;
  api.queryOption(request, WINHTTP_OPTION_URL, nullptr, &sizeBytes);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || sizeBytes == 0)
    return std::string();
  std::wstring url(sizeBytes / sizeof(wchar_t), L'\0');
  if (!api.queryOption(request, WINHTTP_OPTION_URL, url.data(), &sizeBytes))
    return std::string();
  url.resize(std::min(url.size(), sizeBytes / sizeof(wchar_t)));
  while (!url.empty() && url.back() == L'\0')
    url.pop_back();
  return winapi::Narrow(url);
}

}  // namespace

cli::Fetched FetchWithWinHttp(const std::string& urlUtf8, std::size_t limitBytes,
                              std::chrono::seconds timeout) {
  const WinHttpApi* api = WinHttp();
  if (api == nullptr)
    return Failure("WinHTTP (winhttp.dll in System32) could not be loaded");
  std::wstring url;
  if (!winapi::WidenExact(urlUtf8, url) || url.empty())
    return Failure("not an address WinHTTP can use");
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!api->crackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return LastError();
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (!secure && parts.nScheme != INTERNET_SCHEME_HTTP)
    return Failure("only http and https addresses are fetched");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  // The proxy this computer is set up with, found as Windows 8.1 and later find it (its
  // settings, then its automatic configuration); earlier Windows refuses the kind, and takes
  // WinHTTP's own setting (netsh winhttp).
  UniqueInternet session(api->open(L"verdalyn-cli/" VERDALYN_VERSION,
                                   WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    session.reset(api->open(L"verdalyn-cli/" VERDALYN_VERSION, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    return LastError();
  // Each step may take this long: resolving the name (which WinHTTP would wait on for ever),
  // connecting, sending, and each wait for more of the answer.
  const int timeoutMs =
      static_cast<int>(std::min<long long>(timeout.count(), INT_MAX / 1000)) * 1000;
  if (!api->setTimeouts(session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs))
    return LastError();
  const UniqueInternet connection(api->connect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection)
    return LastError();
  const UniqueInternet request(api->openRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request)
    return LastError();
  // WinHTTP's default already, said here so that it holds whatever the default becomes; the
  // headers' wait, which WinHTTP times apart from the rest, is bounded the same.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  api->setOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD headersMs = static_cast<DWORD>(timeoutMs);
  api->setOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headersMs,
                 sizeof headersMs);
  if (!api->sendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                        0, 0) ||
      !api->receiveResponse(request.get(), nullptr))
    return LastError();

  DWORD status = 0;
  DWORD statusBytes = sizeof status;
  if (!api->queryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                         WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusBytes,
                         WINHTTP_NO_HEADER_INDEX))
    return LastError();
  if (status != HTTP_STATUS_OK) {
    // A redirect that was not followed: from https to http, it is the policy above.
    const std::wstring location = Header(*api, request.get(), WINHTTP_QUERY_LOCATION);
    if (secure && status / 100 == 3 && location.size() >= 5 &&
        CompareStringOrdinal(location.c_str(), 5, L"http:", 5, TRUE) == CSTR_EQUAL)
      return Failure("it leads to " + winapi::Narrow(location) +
                     ", and an https address is never followed to http");
    cli::Fetched answered = Outcome(cli::Fetched::Outcome::HttpStatus);
    answered.httpStatus = static_cast<int>(status);
    return answered;
  }
  // A length the server announces is checked before anything is read, and again at the end:
  // a connection closed early is a file cut short, not a shorter file.
  const std::optional<unsigned long long> announced = ContentLength(*api, request.get());
  if (announced && *announced > limitBytes)
    return Outcome(cli::Fetched::Outcome::TooLarge);
  cli::Fetched fetched = Outcome(cli::Fetched::Outcome::Ok);
  if (announced)
    fetched.bytes.reserve(static_cast<std::size_t>(*announced));
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    DWORD readBytes = 0;
    if (!api->readData(request.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &readBytes))
      return LastError();
    if (readBytes == 0)
      break;
    if (readBytes > limitBytes - fetched.bytes.size())
      return Outcome(cli::Fetched::Outcome::TooLarge);
    fetched.bytes.append(chunk.data(), readBytes);
  }
  if (announced && fetched.bytes.size() != *announced)
    return Failure("cut short: " + std::to_string(fetched.bytes.size()) + " of the " +
                   std::to_string(*announced) + " bytes the server announced arrived");
  fetched.finalUrl = FinalUrl(*api, request.get());
  return fetched;
}

}  // namespace cliwin

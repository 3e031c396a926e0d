#pragma once
// The in-flight handle of one request. The facility that started it updates it
// on the main thread; readers use it there too. Once done it keeps the response.
#include "platform/engine/http/http_request.h"

namespace Vexel::Http {

class Operation {
  public:
    explicit Operation(Request request) : _request(std::move(request)) {}

    const Request& request() const { return _request; }
    bool IsDone() const { return _done; }
    // Fractions in [0, 1]; 1 once done. 0 while the size is not known yet.
    double UploadProgress() const { return _done ? 1.0 : _upload; }
    double DownloadProgress() const { return _done ? 1.0 : _download; }
    // The outcome; throws InvalidOperationException before the operation is done.
    const Response& response() const;

    // For facilities.
    void ReportProgress(double upload, double download) {
        _upload = upload;
        _download = download;
    }
    void Finish(Response response) {
        _response = std::move(response);
        _done = true;
    }

  private:
    Request _request;
    Response _response;
    bool _done = false;
    double _upload = 0, _download = 0;
};

}  // namespace Vexel::Http

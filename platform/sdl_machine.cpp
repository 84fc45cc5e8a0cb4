#include "platform/sdl_machine.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/realtime_mode.h"
#include "platform/render.h"

namespace kal {

namespace {

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kBlinkHalfPeriodNs = 250 * kNsPerMs;  // about 2 Hz
constexpr int kInitialWidth = 1280;
constexpr int kInitialHeight = 800;
constexpr int kToneAmplitude = 4000;

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Without a graphics card SDL would set up OpenGL on the CPU, which costs
// a noticeable pause at start; the plain software renderer starts at once.
bool HaveGpu() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
    std::string n = e.path().filename().string();
    if (n.rfind("card", 0) == 0 || n.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// A sound server or a sound card to play to. Without one the dummy driver
// is taken at once (the others only fail, and noisily).
bool HaveSoundDevice() {
  if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER")) return true;
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
    std::filesystem::path r(run);
    if (std::filesystem::exists(r / "pulse" / "native", ec) || std::filesystem::exists(r / "pipewire-0", ec))
      return true;
  }
  return false;
}

}  // namespace

// --- outputs that draw into the window's pixels -------------------------------

// Pixels of the window to scale frames into: 16 or 32 bits a pixel.
struct Canvas {
  uint8_t* pixels = nullptr;
  int pitch = 0, bpp = 0, w = 0, h = 0;
  int rshift = 16, gshift = 8, bshift = 0, rloss = 0, gloss = 0, bloss = 0;
  uint32_t amask = 0;
  // Colour of an RGBA pixel in the canvas's format.
  uint32_t Map(uint32_t rgba) const {
    uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF;
    return (r >> rloss) << rshift | (g >> gloss) << gshift | (b >> bloss) << bshift | amask;
  }
  void SetMasks(uint32_t rm, uint32_t gm, uint32_t bm, uint32_t am) {
    auto shift = [](uint32_t m) { return m ? __builtin_ctz(m) : 0; };
    auto loss = [](uint32_t m) { return 8 - std::min(8, __builtin_popcount(m)); };
    rshift = shift(rm), gshift = shift(gm), bshift = shift(bm);
    rloss = loss(rm), gloss = loss(gm), bloss = loss(bm);
    amask = am;
  }
};

class DirectOutput {
 public:
  virtual ~DirectOutput() = default;
  virtual const char* name() const = 0;
  // (Re)gets the window's pixels at its current size; false when there are none.
  virtual bool Acquire(Canvas& c) = 0;
  // Sends a rectangle of the canvas to the screen; false when the window
  // changed under it.
  virtual bool Send(const SDL_Rect& r) = 0;
};

// SDL's window surface.
class SurfaceOutput : public DirectOutput {
 public:
  explicit SurfaceOutput(SDL_Window* w) : window_(w) {}
  const char* name() const override { return "window surface"; }
  bool Acquire(Canvas& c) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || (s->format->BytesPerPixel != 4 && s->format->BytesPerPixel != 2)) return false;
    c.pixels = static_cast<uint8_t*>(s->pixels);
    c.pitch = s->pitch;
    c.bpp = s->format->BytesPerPixel;
    c.w = s->w;
    c.h = s->h;
    c.SetMasks(s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->Amask);
    return true;
  }
  bool Send(const SDL_Rect& r) override { return SDL_UpdateWindowSurfaceRects(window_, &r, 1) == 0; }

 private:
  SDL_Window* window_;
};

// The X window through a display connection of the present thread's own.
// SDL's connection is what the main thread's polls read input from; a put
// and its round trip on that connection would keep it locked meanwhile.
// Xlib is looked up at run time, as SDL itself loads it.
class X11Output : public DirectOutput {
 public:
  static std::unique_ptr<X11Output> Open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    auto out = std::unique_ptr<X11Output>(new X11Output);
    if (!out->Load()) return nullptr;
    const char* name = out->DisplayString_(info.info.x11.display);
    out->dpy_ = out->OpenDisplay_(name);
    if (!out->dpy_) return nullptr;
    out->win_ = info.info.x11.window;
    out->gc_ = out->CreateGC_(out->dpy_, out->win_, 0, nullptr);
    return out;
  }
  ~X11Output() override {
    DropImage();
    if (dpy_) {
      if (gc_) FreeGC_(dpy_, gc_);
      CloseDisplay_(dpy_);
    }
    if (lib_) dlclose(lib_);
  }
  const char* name() const override { return "X window, own connection"; }

  bool Acquire(Canvas& c) override {
    XWindowAttributes a;
    if (!GetWindowAttributes_(dpy_, win_, &a) || a.width <= 0 || a.height <= 0) return false;
    if (!image_ || a.width != w_ || a.height != h_) {
      DropImage();
      w_ = a.width;
      h_ = a.height;
      buffer_.assign(static_cast<size_t>(w_) * h_, 0);
      image_ = CreateImage_(dpy_, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0,
                            reinterpret_cast<char*>(buffer_.data()), static_cast<unsigned>(w_),
                            static_cast<unsigned>(h_), 32, w_ * 4);
      if (!image_ || image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
        DropImage();
        return false;
      }
    }
    c.pixels = reinterpret_cast<uint8_t*>(buffer_.data());
    c.pitch = image_->bytes_per_line;
    c.bpp = 4;
    c.w = w_;
    c.h = h_;
    c.SetMasks(static_cast<uint32_t>(image_->red_mask), static_cast<uint32_t>(image_->green_mask),
               static_cast<uint32_t>(image_->blue_mask), 0);
    return true;
  }

  bool Send(const SDL_Rect& r) override {
    if (!image_) return false;
    int x = std::max(0, r.x), y = std::max(0, r.y);
    int w = std::min(r.x + r.w, w_) - x, h = std::min(r.y + r.h, h_) - y;
    if (w <= 0 || h <= 0) return true;
    PutImage_(dpy_, win_, gc_, image_, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    Sync_(dpy_, False);  // on the screen (in the server) when this returns
    return true;
  }

 private:
  X11Output() = default;

  template <typename F>
  bool Sym(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(lib_, name));
    return f != nullptr;
  }
  bool Load() {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return false;
    return Sym(OpenDisplay_, "XOpenDisplay") && Sym(CloseDisplay_, "XCloseDisplay") &&
           Sym(DisplayString_, "XDisplayString") && Sym(CreateGC_, "XCreateGC") && Sym(FreeGC_, "XFreeGC") &&
           Sym(PutImage_, "XPutImage") && Sym(Sync_, "XSync") && Sym(GetWindowAttributes_, "XGetWindowAttributes") &&
           Sym(CreateImage_, "XCreateImage");
  }
  void DropImage() {
    if (image_) {
      image_->data = nullptr;  // the pixels are buffer_'s
      image_->f.destroy_image(image_);
      image_ = nullptr;
    }
  }

  void* lib_ = nullptr;
  Display* (*OpenDisplay_)(const char*) = nullptr;
  int (*CloseDisplay_)(Display*) = nullptr;
  char* (*DisplayString_)(Display*) = nullptr;
  GC (*CreateGC_)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*FreeGC_)(Display*, GC) = nullptr;
  int (*PutImage_)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) = nullptr;
  int (*Sync_)(Display*, Bool) = nullptr;
  Status (*GetWindowAttributes_)(Display*, Window, XWindowAttributes*) = nullptr;
  XImage* (*CreateImage_)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int) = nullptr;

  Display* dpy_ = nullptr;
  Window win_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> buffer_;
};

std::unique_ptr<DirectOutput> MakeDirectOutput(SDL_Window* window) {
  if (std::unique_ptr<X11Output> x = X11Output::Open(window)) return x;
  return std::make_unique<SurfaceOutput>(window);
}

// --- the present thread -----------------------------------------------------

// Owns what draws into the window. The main thread hands it snapshots of
// the display; it renders them to RGBA, scales them into the window with
// the 4:3 letterbox and shows them. Two ways to the screen:
//  - with a graphics card: an SDL renderer with vsync (streaming texture,
//    RenderPresent waits for the retrace);
//  - without one: the window surface itself, where only the part of the
//    frame that changed is scaled and sent. Sending a whole window's pixels
//    to the X server keeps the display connection locked for about a
//    millisecond, and the polls on the main thread need that connection.
class PresentThread {
 public:
  PresentThread(SDL_Window* window, std::string frames_dir, bool use_renderer)
      : window_(window), frames_dir_(std::move(frames_dir)), use_renderer_(use_renderer) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return started_; });
    if (!start_error_.empty()) {
      lk.unlock();
      Stop();
      throw std::runtime_error("cannot draw into the window: " + start_error_);
    }
  }
  ~PresentThread() { Stop(); }

  // Hands over a snapshot (swapped with the caller's, so nothing is copied
  // or allocated); frame_number > 0 also writes that frame's PNG file.
  // Returns the request's number.
  uint64_t Submit(FrameSnapshot& snap, long frame_number, bool no_wait) {
    std::unique_lock lk(mu_);
    // A pending frame that must be written is not replaced.
    if (has_pending_ && pending_frame_ > 0) cv_.wait(lk, [&] { return !has_pending_ || stop_; });
    std::swap(pending_, snap);
    has_pending_ = true;
    pending_frame_ = frame_number;
    uint64_t seq = ++requested_;
    if (no_wait) {
      nowait_seq_.store(seq);
      last_nowait_ns_.store(0);
    }
    lk.unlock();
    cv_.notify_all();
    return seq;
  }

  // Waits until request seq (or a later one) is on the screen; its time.
  int64_t WaitShown(uint64_t seq) {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return done_ >= seq || stop_; });
    return done_ns_;
  }

  // Waits until nothing is pending or being drawn.
  void WaitIdle() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return (!has_pending_ && !busy_) || stop_; });
  }

  int64_t LastNoWaitNs() const { return last_nowait_ns_.load(std::memory_order_acquire); }
  int thread_id() const { return tid_.load(); }

  // The window changed size or needs repainting.
  void Resized() {
    resized_.store(true);
    cv_.notify_all();
  }
  void Repaint() {
    redraw_.store(true);
    cv_.notify_all();
  }

  std::string output_name() const { return output_name_; }

 private:
  void Stop() {
    {
      std::lock_guard lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The 4:3 picture area inside an output of w x h.
  static SDL_Rect Letterbox(int w, int h) {
    int dw = std::min(w, h * 4 / 3);
    int dh = dw * 3 / 4;
    return SDL_Rect{(w - dw) / 2, (h - dh) / 2, dw, dh};
  }

  // --- renderer output ---------------------------------------------------

  bool CreateRenderer() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    tex_w_ = tex_h_ = 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
      start_error_ = SDL_GetError();
      return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      output_name_ = std::string("renderer ") + info.name;
      if (info.flags & SDL_RENDERER_PRESENTVSYNC) output_name_ += " with vsync";
    }
    return true;
  }

  void ShowWithRenderer(bool new_image) {
    if (!texture_ || tex_w_ != image_.width || tex_h_ != image_.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, image_.width,
                                   image_.height);
      tex_w_ = image_.width;
      tex_h_ = image_.height;
      new_image = true;
    }
    if (texture_ && new_image) SDL_UpdateTexture(texture_, nullptr, image_.pixels.data(), image_.width * 4);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_Rect dst = Letterbox(w, h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }

  // --- direct output: scaling into the window's pixels ourselves ----------

  // Scales the source rectangle [x0,x1) x [y0,y1) of image_ into the canvas.
  void Scale(int x0, int y0, int x1, int y1, SDL_Rect* out) {
    Canvas& c = canvas_;
    // The window columns and rows that show the rectangle.
    auto first = [](const std::vector<int>& map, int v) {
      return static_cast<int>(std::lower_bound(map.begin(), map.end(), v) - map.begin());
    };
    int dx0 = first(xmap_, x0), dx1 = first(xmap_, x1);
    int dy0 = first(ymap_, y0), dy1 = first(ymap_, y1);
    uint32_t last_in = 0, last_out = c.Map(0);
    for (int dy = dy0; dy < dy1; ++dy) {
      const uint32_t* src = &image_.pixels[static_cast<size_t>(ymap_[dy]) * image_.width];
      uint8_t* row = c.pixels + static_cast<size_t>(box_.y + dy) * c.pitch + static_cast<size_t>(box_.x) * c.bpp;
      for (int dx = dx0; dx < dx1; ++dx) {
        uint32_t in = src[xmap_[dx]];
        if (in != last_in) {
          last_in = in;
          last_out = c.Map(in);
        }
        if (c.bpp == 4) reinterpret_cast<uint32_t*>(row)[dx] = last_out;
        else reinterpret_cast<uint16_t*>(row)[dx] = static_cast<uint16_t>(last_out);
      }
    }
    *out = SDL_Rect{box_.x + dx0, box_.y + dy0, dx1 - dx0, dy1 - dy0};
  }

  void Clear() {
    uint32_t black = canvas_.Map(0);
    for (int y = 0; y < canvas_.h; ++y) {
      uint8_t* row = canvas_.pixels + static_cast<size_t>(y) * canvas_.pitch;
      for (int x = 0; x < canvas_.w; ++x) {
        if (canvas_.bpp == 4) reinterpret_cast<uint32_t*>(row)[x] = black;
        else reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(black);
      }
    }
  }

  void ShowDirect(bool new_image) {
    bool full = false;
    if (canvas_lost_ || !canvas_.pixels) {
      canvas_lost_ = false;
      full = true;
      if (!direct_->Acquire(canvas_)) {
        canvas_.pixels = nullptr;
        return;
      }
    }
    if (map_w_ != image_.width || map_h_ != image_.height || surf_w_ != canvas_.w || surf_h_ != canvas_.h) {
      box_ = Letterbox(canvas_.w, canvas_.h);
      xmap_.resize(box_.w);
      ymap_.resize(box_.h);
      for (int i = 0; i < box_.w; ++i) xmap_[i] = static_cast<int>(static_cast<int64_t>(i) * image_.width / box_.w);
      for (int i = 0; i < box_.h; ++i) ymap_[i] = static_cast<int>(static_cast<int64_t>(i) * image_.height / box_.h);
      map_w_ = image_.width;
      map_h_ = image_.height;
      surf_w_ = canvas_.w;
      surf_h_ = canvas_.h;
      full = true;
    }
    SDL_Rect r{0, 0, 0, 0};
    if (full || !new_image || previous_.width != image_.width || previous_.height != image_.height) {
      Clear();
      Scale(0, 0, image_.width, image_.height, &r);
      r = SDL_Rect{0, 0, canvas_.w, canvas_.h};
    } else {
      // Only what differs from the frame shown before.
      int x0 = image_.width, y0 = image_.height, x1 = 0, y1 = 0;
      for (int y = 0; y < image_.height; ++y) {
        const uint32_t* a = &image_.pixels[static_cast<size_t>(y) * image_.width];
        const uint32_t* b = &previous_.pixels[static_cast<size_t>(y) * image_.width];
        if (std::memcmp(a, b, static_cast<size_t>(image_.width) * 4) == 0) continue;
        int l = 0, rr = image_.width - 1;
        while (a[l] == b[l]) ++l;
        while (a[rr] == b[rr]) --rr;
        x0 = std::min(x0, l);
        x1 = std::max(x1, rr + 1);
        y0 = std::min(y0, y);
        y1 = y + 1;
      }
      if (x1 > x0) Scale(x0, y0, x1, y1, &r);
    }
    if (r.w > 0 && r.h > 0 && !direct_->Send(r)) {
      // The window changed meanwhile: this frame is drawn again, in full.
      canvas_lost_ = true;
      redraw_.store(true);
    }
    // What is shown is what the next frame is compared with.
    std::swap(previous_, image_);
  }

  // --- the thread ------------------------------------------------------------

  void Run() {
    tid_.store(CurrentThreadId());
    std::unique_ptr<FrameRenderer> font;
    try {
      font = std::make_unique<FrameRenderer>();
    } catch (const std::exception& e) {
      start_error_ = e.what();
    }
    if (start_error_.empty()) {
      if (use_renderer_) {
        CreateRenderer();
      } else {
        direct_ = MakeDirectOutput(window_);
        output_name_ = direct_->name();
        if (!direct_->Acquire(canvas_)) start_error_ = SDL_GetError();
      }
    }
    {
      std::lock_guard lk(mu_);
      started_ = true;
    }
    cv_.notify_all();
    if (!start_error_.empty()) return;
    for (;;) {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return stop_ || has_pending_ || redraw_.load() || resized_.load(); });
      if (stop_) break;
      bool have = has_pending_;
      uint64_t seq = 0;
      long frame = 0;
      if (have) {
        std::swap(pending_, working_);
        has_pending_ = false;
        seq = requested_;
        frame = pending_frame_;
        pending_frame_ = 0;
        busy_ = true;
      }
      lk.unlock();
      cv_.notify_all();  // a writer waiting for the pending slot may go on

      bool resized = resized_.exchange(false);
      redraw_.store(false);
      if (use_renderer_ && resized) {
        // The renderer is not told of window events (see the event
        // filter): start over with a fresh one.
        CreateRenderer();
        if (!renderer_) break;
      }
      if (!use_renderer_ && resized) canvas_lost_ = true;
      if (have) {
        font->Render(working_, image_);
        if (frame > 0) {
          std::string error;
          if (!WritePng(FramePath(frames_dir_, frame), image_, &error)) std::fprintf(stderr, "%s\n", error.c_str());
        }
      }
      if (use_renderer_) {
        if (image_.width > 0) ShowWithRenderer(have);
      } else if (have) {
        ShowDirect(true);
      } else if (previous_.width > 0) {
        // A repaint: the last frame again, in full.
        std::swap(previous_, image_);
        ShowDirect(false);
      }
      int64_t t = MonotonicNs();

      lk.lock();
      if (have) {
        done_ = seq;
        done_ns_ = t;
        busy_ = false;
        if (seq >= nowait_seq_.load()) last_nowait_ns_.store(t, std::memory_order_release);
      }
      lk.unlock();
      cv_.notify_all();
    }
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    texture_ = nullptr;
    renderer_ = nullptr;
    direct_.reset();
  }

  SDL_Window* window_;
  std::string frames_dir_;
  bool use_renderer_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false, stop_ = false, has_pending_ = false, busy_ = false;
  FrameSnapshot pending_, working_;
  long pending_frame_ = 0;
  uint64_t requested_ = 0, done_ = 0;
  int64_t done_ns_ = 0;
  std::atomic<uint64_t> nowait_seq_{0};
  std::atomic<int64_t> last_nowait_ns_{0};
  std::atomic<bool> resized_{false}, redraw_{false};
  std::atomic<int> tid_{0};
  std::string start_error_, output_name_;
  // Owned by the thread.
  RgbaImage image_, previous_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int tex_w_ = 0, tex_h_ = 0;
  std::unique_ptr<DirectOutput> direct_;
  Canvas canvas_;
  bool canvas_lost_ = false;
  SDL_Rect box_{};
  std::vector<int> xmap_, ymap_;
  int map_w_ = 0, map_h_ = 0, surf_w_ = 0, surf_h_ = 0;
};

// --- the machine ------------------------------------------------------------------

namespace {

// Without a display (DISPLAY and WAYLAND_DISPLAY unset, as over ssh) SDL
// falls back to its offscreen driver: its window is seen by no one and the
// program would wait there for ever. That driver and the dummy one are
// taken only when SDL_VIDEODRIVER asks for them.
void RefuseInvisibleDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy") return;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && std::string(asked).find(name) != std::string::npos) return;
  SDL_Quit();
  throw std::runtime_error(
      "Kein Bildschirm gefunden (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt), das Fenster "
      "l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen. Ohne Bildschirm l\xC3\xA4uft das Programm mit --headless "
      "(Eingaben aus --script).");
}

}  // namespace

SdlMachine::SdlMachine(MachineOptions options)
    : Machine(std::move(options)), screen_count_(options_.screen_count), frame_count_(options_.frame_count) {
  if (!options_.script.empty()) player_ = ScriptPlayer(Script::Load(options_.script), options_.script_pos);
  if (!options_.now.empty()) {
    if (std::optional<CivilSeconds> now = ParseNow(options_.now)) time_offset_ = *now - RealLocalNow();
  }

  // The termination signals are the program's own (they set its flag).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // With a graphics card (or a renderer the user chose) frames go through
  // an SDL renderer with vsync; without one straight to the window surface.
  bool use_renderer = HaveGpu() || std::getenv("SDL_RENDER_DRIVER") != nullptr;
  if (!use_renderer && !std::getenv("SDL_FRAMEBUFFER_ACCELERATION"))
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // sharp pixels
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("Das Fenster l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen: ") + SDL_GetError() +
                             " (mit --headless l\xC3\xA4uft das Programm ohne Fenster)");
  RefuseInvisibleDriver();
  // The held state is read from SDL's own tables; these events would only
  // fill the queue.
  // Button presses stay enabled: the event filter notes them and drops them.
  for (Uint32 t : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_KEYUP,
                   SDL_TEXTEDITING, SDL_KEYMAPCHANGED, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION})
    SDL_EventState(t, SDL_IGNORE);

  int w = kInitialWidth, h = kInitialHeight;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    w = std::min(w, usable.w * 9 / 10);
    h = std::min(h, usable.h * 9 / 10);
  }
  std::string title = options_.program_name.empty() ? "KALVORIN" : options_.program_name;
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::string err = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("Das Fenster l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen: " + err);
  }
  // Window events are handled in the filter, on the thread that pumps
  // them, and kept out of the queue: SDL's renderer would otherwise react
  // to them on this thread while the present thread draws.
  SDL_SetEventFilter(&SdlMachine::EventFilter, this);
  try {
    presenter_ = std::make_unique<PresentThread>(window_, options_.frames, use_renderer);
  } catch (...) {
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw;
  }
  staging_ = std::make_unique<FrameSnapshot>();
  shown_ = std::make_unique<FrameSnapshot>();
  OpenAudio();
  SDL_StartTextInput();
}

SdlMachine::~SdlMachine() {
  if (!shut_down_ && !options_.handoff.empty()) WriteHandoff(options_.handoff, State());
  if (audio_device_) SDL_CloseAudioDevice(audio_device_);
  presenter_.reset();
  SDL_SetEventFilter(nullptr, nullptr);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::string SdlMachine::RendererName() const { return presenter_->output_name(); }

void SdlMachine::OpenAudio() {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlMachine::AudioCallback;
  want.userdata = this;
  auto open = [&] {
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  };
  if (!HaveSoundDevice()) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_device_ = open();
  if (audio_device_ == 0) {
    // The sound device would not open: the tones go nowhere, but the
    // program runs on.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_device_ = open();
  }
  if (audio_device_ != 0) {
    audio_rate_ = have.freq > 0 ? have.freq : 48000;
    SDL_PauseAudioDevice(audio_device_, 0);
  }
}

void SDLCALL SdlMachine::AudioCallback(void* self_ptr, Uint8* stream, int len) {
  auto* self = static_cast<SdlMachine*>(self_ptr);
  self->audio_buffers_.fetch_add(1, std::memory_order_relaxed);
  auto* out = reinterpret_cast<int16_t*>(stream);
  int n = len / 2;
  int hz = self->tone_hz_.load(std::memory_order_relaxed);
  if (hz <= 0) {
    std::fill(out, out + n, int16_t{0});
    self->tone_phase_ = 0;
    return;
  }
  double step = static_cast<double>(hz) / self->audio_rate_;
  double ph = self->tone_phase_;
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<int16_t>(ph < 0.5 ? kToneAmplitude : -kToneAmplitude);
    ph += step;
    if (ph >= 1.0) ph -= 1.0;
  }
  self->tone_phase_ = ph;
}

// SDL's audio thread takes the device's lock for every buffer it fills:
// while the lock is held here it sleeps on it instead of waking for each
// buffer.
void SdlMachine::HoldSound(bool hold) {
  if (audio_device_ == 0 || hold == sound_held_) return;
  if (hold) SDL_LockAudioDevice(audio_device_);
  else SDL_UnlockAudioDevice(audio_device_);
  sound_held_ = hold;
}

void SdlMachine::ToneOn(int hz) { tone_hz_.store(hz > 0 ? hz : 0, std::memory_order_relaxed); }
void SdlMachine::ToneOff() { tone_hz_.store(0, std::memory_order_relaxed); }

int64_t SdlMachine::NowNs() { return MonotonicNs(); }

CivilSeconds SdlMachine::WallClock(int* hundredths) { return RealLocalNow(hundredths) + time_offset_; }

int SDLCALL SdlMachine::EventFilter(void* self_ptr, SDL_Event* e) {
  auto* self = static_cast<SdlMachine*>(self_ptr);
  if (e->type == SDL_MOUSEBUTTONDOWN) {
    if (e->button.button == SDL_BUTTON_LEFT) self->pressed_since_poll_.mouse_left = true;
    if (e->button.button == SDL_BUTTON_RIGHT) self->pressed_since_poll_.mouse_right = true;
    if (e->button.button == SDL_BUTTON_MIDDLE) self->pressed_since_poll_.mouse_middle = true;
    return 0;
  }
  if (e->type != SDL_WINDOWEVENT) return 1;
  switch (e->window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      self->close_requested_ = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      if (self->presenter_) self->presenter_->Resized();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (self->presenter_) self->presenter_->Repaint();
      break;
    default:
      break;
  }
  return 0;
}

void SdlMachine::FlushKeys() {
  // Keys typed until now, also those SDL has not handed over yet.
  SDL_PumpEvents();
  DrainEvents();
  key_head_ = key_tail_;
}

void SdlMachine::PushKey(int code) {
  if (key_tail_ - key_head_ >= keys_.size()) return;  // buffer full: the key is lost, as under DOS
  keys_[key_tail_ % keys_.size()] = static_cast<int16_t>(code);
  ++key_tail_;
}

void SdlMachine::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlMachine::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      close_requested_ = true;
      return;
    case SDL_KEYDOWN: {
      SDL_Keycode k = e.key.keysym.sym;
      Uint16 mod = e.key.keysym.mod;
      if (k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (mod & KMOD_ALT))) {
        if (!e.key.repeat) ToggleFullscreen();
        return;
      }
      if (player_.active()) return;  // the script stands in for the keyboard
      if (k == SDLK_LSHIFT) pressed_since_poll_.left_shift = true;
      if (k == SDLK_RSHIFT) pressed_since_poll_.right_shift = true;
      if (k == SDLK_LCTRL || k == SDLK_RCTRL) pressed_since_poll_.ctrl = true;
      bool num = (mod & KMOD_NUM) != 0;
      switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: PushKey(key::kEnter); return;
        case SDLK_ESCAPE: PushKey(key::kEsc); return;
        case SDLK_BACKSPACE: PushKey(key::kBackspace); return;
        case SDLK_TAB: PushKey(key::kTab); return;
        case SDLK_F12: PushExtended(key::kF12); return;
        case SDLK_HOME: PushExtended(key::kHome); return;
        case SDLK_UP: PushExtended(key::kUp); return;
        case SDLK_PAGEUP: PushExtended(key::kPgUp); return;
        case SDLK_LEFT: PushExtended(key::kLeft); return;
        case SDLK_RIGHT: PushExtended(key::kRight); return;
        case SDLK_END: PushExtended(key::kEnd); return;
        case SDLK_DOWN: PushExtended(key::kDown); return;
        case SDLK_PAGEDOWN: PushExtended(key::kPgDn); return;
        case SDLK_INSERT: PushExtended(key::kIns); return;
        case SDLK_DELETE: PushExtended(key::kDel); return;
        default: break;
      }
      if (k >= SDLK_F1 && k <= SDLK_F10) {
        PushExtended(key::kF1 + static_cast<int>(k - SDLK_F1));
        return;
      }
      if (!num) {
        // The keypad without Num Lock moves like the cursor block.
        switch (k) {
          case SDLK_KP_7: PushExtended(key::kHome); return;
          case SDLK_KP_8: PushExtended(key::kUp); return;
          case SDLK_KP_9: PushExtended(key::kPgUp); return;
          case SDLK_KP_4: PushExtended(key::kLeft); return;
          case SDLK_KP_6: PushExtended(key::kRight); return;
          case SDLK_KP_1: PushExtended(key::kEnd); return;
          case SDLK_KP_2: PushExtended(key::kDown); return;
          case SDLK_KP_3: PushExtended(key::kPgDn); return;
          case SDLK_KP_0: PushExtended(key::kIns); return;
          case SDLK_KP_PERIOD: PushExtended(key::kDel); return;
          default: break;
        }
      }
      // Ctrl with a letter gives the control codes 1..26.
      if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && k >= SDLK_a && k <= SDLK_z) {
        PushKey(static_cast<int>(k - SDLK_a) + 1);
      }
      return;
    }
    case SDL_TEXTINPUT: {
      if (player_.active()) return;
      // Decoded in place: this runs inside the polls, which never allocate.
      const unsigned char* t = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*t) {
        char32_t u = *t;
        int extra = u < 0x80 ? 0 : (u & 0xE0) == 0xC0 ? 1 : (u & 0xF0) == 0xE0 ? 2 : (u & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) break;
        u &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++t;
        for (int k = 0; k < extra; ++k, ++t) {
          if ((*t & 0xC0) != 0x80) return;
          u = (u << 6) | (*t & 0x3F);
        }
        std::optional<uint8_t> c = UnicodeToCp437(u);
        if (c && *c >= 32) PushKey(*c);
      }
      return;
    }
    default:
      return;
  }
}

void SdlMachine::DrainEvents() {
  SDL_Event buf[16];
  for (;;) {
    int n = SDL_PeepEvents(buf, 16, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) HandleEvent(buf[i]);
    if (n < 16) break;
  }
}

HeldState SdlMachine::PollHeld() {
  SDL_PumpEvents();
  SDL_Keymod mod = SDL_GetModState();
  Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  DrainEvents();
  if (player_.active()) {
    // A scripted stall: the polling thread is held up between the loop's
    // first two polls.
    if (++polls_ == 2 && stall_ns_ > 0) {
      timespec ts{static_cast<time_t>(stall_ns_ / 1000000000), static_cast<long>(stall_ns_ % 1000000000)};
      stall_ns_ = 0;
      nanosleep(&ts, nullptr);
    }
    if (response_.active && MonotonicNs() >= response_.at_ns) return response_.held;
    return HeldState{};
  }
  // Held now, or pressed since the last poll and already let go.
  const HeldState& p = pressed_since_poll_;
  HeldState h;
  h.left_shift = (mod & KMOD_LSHIFT) != 0 || p.left_shift;
  h.right_shift = (mod & KMOD_RSHIFT) != 0 || p.right_shift;
  h.ctrl = (mod & KMOD_CTRL) != 0 || p.ctrl;
  h.mouse_left = (buttons & SDL_BUTTON_LMASK) != 0 || p.mouse_left;
  h.mouse_right = (buttons & SDL_BUTTON_RMASK) != 0 || p.mouse_right;
  h.mouse_middle = (buttons & SDL_BUTTON_MMASK) != 0 || p.mouse_middle;
  pressed_since_poll_ = HeldState{};
  return h;
}

void SdlMachine::Fail(ScriptError e) {
  script_error_ = e.message;
  throw e;
}

void SdlMachine::BeforeClockReading() {
  const int64_t late_ns = TakeScriptedLateness(player_, &late_pos_);
  if (late_ns <= 0) return;
  const timespec ts{static_cast<time_t>(late_ns / 1000000000), static_cast<long>(late_ns % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

void SdlMachine::BeginResponse(int64_t start_ns, int limit_ms) {
  // A press let go before the trial's clock started is no answer to it:
  // take in what is pending, then forget the presses.
  SDL_PumpEvents();
  DrainEvents();
  pressed_since_poll_ = HeldState{};
  response_ = ScriptedResponse{};
  if (!player_.active()) return;  // the real devices answer
  try {
    response_ = TakeScriptedResponse(player_, MonotonicNs(), start_ns, limit_ms, kResponseLagNs);
  } catch (ScriptError& e) {
    Fail(std::move(e));
  }
  polls_ = 0;
  stall_ns_ = response_.stall_ns;
}

void SdlMachine::CheckQuit() {
  if (close_requested_.load() || TerminationSignalled()) throw QuitRequest{};
}

bool SdlMachine::BlinkOn(int64_t now) const { return (now / kBlinkHalfPeriodNs) % 2 == 0; }

int64_t SdlMachine::Submit(bool wait, bool frame_file) {
  int64_t now = MonotonicNs();
  staging_->Take(mode_, console_, graphics_, picture_);
  staging_->blink_on = staging_->cursor_on = BlinkOn(now);
  // What is shown, without the pixels, so Refresh can tell a change.
  shown_->Take(mode_, console_, graphics_, picture_, false);
  shown_->blink_on = staging_->blink_on;
  shown_valid_ = true;
  long frame = 0;
  if (frame_file && !options_.frames.empty()) frame = ++frame_count_;
  // The snapshot goes to the present thread; staging_ gets an old buffer back.
  uint64_t seq = presenter_->Submit(*staging_, frame, !wait);
  if (!wait) return now;
  return presenter_->WaitShown(seq);
}

int64_t SdlMachine::Present() {
  SDL_PumpEvents();
  DrainEvents();
  return Submit(true, true);
}

int64_t SdlMachine::PresentNoWait() { return Submit(false, true); }

int64_t SdlMachine::LastPresentNs() { return presenter_->LastNoWaitNs(); }

int SdlMachine::PresentThreadId() const { return presenter_ ? presenter_->thread_id() : 0; }

void SdlMachine::TakePreparedFrame() {
  if (!ahead_) {
    ahead_ = std::make_unique<FrameSnapshot>();
    ahead_shown_ = std::make_unique<FrameSnapshot>();
  }
  const bool blink = BlinkOn(MonotonicNs());
  ahead_->Take(mode_, console_, graphics_, picture_);
  ahead_->blink_on = ahead_->cursor_on = blink;
  ahead_shown_->Take(mode_, console_, graphics_, picture_, false);
  ahead_shown_->blink_on = blink;
}

int64_t SdlMachine::SubmitPreparedFrame() {
  const int64_t now = MonotonicNs();
  if (!ahead_) return now;
  // What is shown from now on; the snapshot itself is swapped into the
  // present thread's slot, so nothing is copied here.
  std::swap(shown_, ahead_shown_);
  shown_valid_ = true;
  const long frame = options_.frames.empty() ? 0 : ++frame_count_;
  presenter_->Submit(*ahead_, frame, true);
  return now;
}

void SdlMachine::Refresh() {
  int64_t now = MonotonicNs();
  bool changed = !shown_valid_ || !shown_->Same(mode_, console_, graphics_, picture_);
  bool blink_changed = mode_ == DisplayMode::kText && BlinkOn(now) != shown_->blink_on;
  if (changed) {
    Submit(false, true);
  } else if (blink_changed) {
    Submit(false, false);
  }
}

void SdlMachine::IdleUntil(int64_t deadline_ns) {
  for (;;) {
    int64_t now = MonotonicNs();
    if (now >= deadline_ns) return;
    SDL_PumpEvents();
    DrainEvents();
    // The text screen is shown as it is, like the hardware's.
    if (mode_ == DisplayMode::kText) Refresh();
    if (busy_waits()) continue;
    int64_t left = deadline_ns - now;
    int64_t nap = std::min<int64_t>(left, 5 * kNsPerMs);
    timespec ts{static_cast<time_t>(nap / 1000000000), static_cast<long>(nap % 1000000000)};
    nanosleep(&ts, nullptr);
  }
}

int SdlMachine::ReadKey() {
  CheckQuit();
  if (pending_scan_ >= 0) {
    int c = pending_scan_;
    pending_scan_ = -1;
    return c;
  }
  SDL_PumpEvents();
  DrainEvents();
  LogScreen();
  for (;;) {
    SDL_PumpEvents();
    DrainEvents();
    CheckQuit();
    int64_t now = MonotonicNs();
    int64_t wake = (now / kBlinkHalfPeriodNs + 1) * kBlinkHalfPeriodNs;
    if (player_.active()) {
      int64_t ready = 0;
      const ScriptEvent* e = player_.Upcoming(now, &ready);
      if (e != nullptr) {
        if (e->kind != ScriptEvent::Kind::kKey)
          Fail(player_.Error(*e, std::string("the program waits for a key, but the script has ") +
                                     ScriptKindName(e->kind)));
        ScriptEvent k = *e;
        player_.Consume();
        Refresh();
        if (k.extended) {
          pending_scan_ = k.code;
          return 0;
        }
        return k.code;
      }
      if (ready < 0) Fail(player_.EndError("the program waits for a key"));
      wake = std::min(wake, ready);
    } else if (key_tail_ != key_head_) {
      Refresh();
      int c = keys_[key_head_ % keys_.size()];
      ++key_head_;
      return c;
    }
    Refresh();
    int ms = static_cast<int>(std::clamp<int64_t>((wake - now + kNsPerMs - 1) / kNsPerMs, 1, 250));
    SDL_WaitEventTimeout(nullptr, ms);
  }
}

bool SdlMachine::KeyPressed() {
  SDL_PumpEvents();
  DrainEvents();
  if (close_requested_.load() || TerminationSignalled()) return true;  // the read that follows ends the wait
  if (pending_scan_ >= 0) return true;
  if (player_.active()) {
    int64_t ready;
    const ScriptEvent* e = player_.Upcoming(MonotonicNs(), &ready);
    return e != nullptr && e->kind == ScriptEvent::Kind::kKey;
  }
  return key_tail_ != key_head_;
}

void SdlMachine::LogScreen() {
  if (options_.screens.empty()) return;
  ++screen_count_;
  AppendScreenLog(options_.screens, screen_count_, mode_, console_, graphics_);
}

Handoff SdlMachine::State() const {
  Handoff h;
  h.script_pos = player_.position();
  h.clock_ns = -1;  // the real clock needs no hand-over
  h.screen_count = screen_count_;
  h.frame_count = frame_count_;
  h.script_error = script_error_;
  h.flagged_trials = flagged_trials_;
  return h;
}

int SdlMachine::RunChild(const std::string& path, const std::vector<std::string>& args) {
  ToneOff();
  presenter_->WaitIdle();
  SDL_HideWindow(window_);
  SDL_PumpEvents();
  DrainEvents();
  std::string now = options_.now.empty() ? std::string() : FormatNow(RealLocalNow() + time_offset_);
  std::optional<Handoff> back;
  const int code = RunChildProgram(path, options_, now, State(), args, back);
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  // Keys typed into the child's window while ours was hidden are not ours.
  SDL_PumpEvents();
  DrainEvents();
  FlushKeys();
  shown_valid_ = false;
  presenter_->Repaint();
  if (back) {
    player_.SetPosition(back->script_pos);
    screen_count_ = std::max(screen_count_, back->screen_count);
    frame_count_ = std::max(frame_count_, back->frame_count);
    flagged_trials_ += back->flagged_trials;
    if (!back->script_error.empty()) Fail(ScriptError{back->script_error});
  }
  return code;
}

void SdlMachine::Shutdown() {
  if (shut_down_) return;
  ToneOff();
  LogScreen();
  presenter_->WaitIdle();
  if (!options_.handoff.empty()) WriteHandoff(options_.handoff, State());
  shut_down_ = true;
}

}  // namespace kal

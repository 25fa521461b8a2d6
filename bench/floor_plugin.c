// The least a plugin can spend on the plugin's wire work: one thread, one
// poll loop, one kept-alive connection to the companion, and every title of
// a refresh in one write. The soak bench runs it beside the plugin, so that
// each of the plugin's figures has a floor to be read against.
//
// It trusts its peers: the host's messages are read by a plain scan for
// the three fields it needs, and only answers with a Content-Length (or
// none, ended by the companion closing) are understood.
//
// Usage: floor_plugin -port P -pluginUUID U -registerEvent E

#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "floor_sha1.h"

enum {
  refreshPeriodMs = 1200,
  heartbeatPeriodMs = 2000,
  refreshAfterPressMs = 120,
  companionPort = 17891,
  companionTimeoutMs = 5000,
  // Far above any message the host or the companion sends.
  readLimit = 4 << 20,
  maxKeys = 256,
  maxRefreshesWaiting = 64,
};

static const char heartbeatBody[] = "{\"version\":\"0.1.2\"}";

// ---- bytes -------------------------------------------------------------

struct bytes {
  char* data;
  size_t size, capacity;
};

static void reserve(struct bytes* b, size_t more) {
  if (b->size + more <= b->capacity) return;
  size_t capacity = b->capacity ? b->capacity : 4096;
  while (capacity < b->size + more) capacity *= 2;
  b->data = realloc(b->data, capacity);
  if (!b->data) exit(2);
  b->capacity = capacity;
}

static void append(struct bytes* b, const void* data, size_t size) {
  reserve(b, size);
  memcpy(b->data + b->size, data, size);
  b->size += size;
}

static void appendText(struct bytes* b, const char* text) {
  append(b, text, strlen(text));
}

static void consume(struct bytes* b, size_t size) {
  memmove(b->data, b->data + size, b->size - size);
  b->size -= size;
}

static int64_t nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

// Reads what has arrived (at least a byte) onto the end of b: the count,
// 0 at the end of the stream, -1 on an error.
static ssize_t readMore(int fd, struct bytes* b) {
  if (b->size >= readLimit) return -1;
  reserve(b, 16384);
  ssize_t n;
  do n = recv(fd, b->data + b->size, b->capacity - b->size, 0);
  while (n < 0 && errno == EINTR);
  if (n > 0) b->size += (size_t)n;
  return n;
}

static int connectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in at = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Requests and frames are small and each one is waited for.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (connect(fd, (struct sockaddr*)&at, sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static const char* findText(const char* data, size_t size, const char* text) {
  return memmem(data, size, text, strlen(text));
}

// The value of the header called name (with its colon) in an answer's head,
// which ends at headEnd, without the spaces around it; 0 when absent.
static int headerValue(const char* head, const char* headEnd, const char* name, const char** value,
                       size_t* valueSize) {
  const size_t nameSize = strlen(name);
  for (const char* line = findText(head, (size_t)(headEnd + 2 - head), "\r\n"); line < headEnd;) {
    line += 2;
    const char* lineEnd = findText(line, (size_t)(headEnd + 2 - line), "\r\n");
    if ((size_t)(lineEnd - line) >= nameSize && strncasecmp(line, name, nameSize) == 0) {
      const char* start = line + nameSize;
      while (start < lineEnd && (*start == ' ' || *start == '\t')) ++start;
      const char* end = lineEnd;
      while (end > start && (end[-1] == ' ' || end[-1] == '\t')) --end;
      *value = start;
      *valueSize = (size_t)(end - start);
      return 1;
    }
    line = lineEnd;
  }
  return 0;
}

// ---- WebSocket toward the host -----------------------------------------

static int deck = -1;
static struct bytes deckIn, deckOut, message;
static uint64_t maskState;

static void base64(const unsigned char* data, size_t size, char* out) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t v = (uint32_t)data[i] << 16 | (i + 1 < size ? (uint32_t)data[i + 1] << 8 : 0) |
                       (i + 2 < size ? data[i + 2] : 0);
    *out++ = digits[v >> 18];
    *out++ = digits[(v >> 12) & 63];
    *out++ = i + 1 < size ? digits[(v >> 6) & 63] : '=';
    *out++ = i + 2 < size ? digits[v & 63] : '=';
  }
  *out = '\0';
}

// Masks need only be unpredictable to the network in between, so one read
// of the system's randomness seeds them all.
static uint32_t nextMask(void) {
  maskState ^= maskState << 13;
  maskState ^= maskState >> 7;
  maskState ^= maskState << 17;
  return (uint32_t)maskState;
}

// A client frame: final, masked.
static void appendFrame(struct bytes* out, int opcode, const char* payload, size_t size) {
  unsigned char head[14];
  size_t h = 0;
  head[h++] = (unsigned char)(0x80 | opcode);
  if (size < 126) {
    head[h++] = (unsigned char)(0x80 | size);
  } else if (size < 65536) {
    head[h++] = 0x80 | 126;
    head[h++] = (unsigned char)(size >> 8);
    head[h++] = (unsigned char)size;
  } else {
    head[h++] = 0x80 | 127;
    for (int i = 7; i >= 0; --i) head[h++] = (unsigned char)((uint64_t)size >> (8 * i));
  }
  const uint32_t mask = nextMask();
  memcpy(head + h, &mask, 4);
  const unsigned char* key = head + h;
  h += 4;
  append(out, head, h);
  const size_t at = out->size;
  append(out, payload, size);
  for (size_t i = 0; i < size; ++i) out->data[at + i] ^= (char)key[i & 3];
}

static int flushDeck(void) {
  const int failed = writeAll(deck, deckOut.data, deckOut.size);
  deckOut.size = 0;
  return failed;
}

static int sendText(const char* text) {
  appendFrame(&deckOut, 1, text, strlen(text));
  return flushDeck();
}

// The opening handshake, with the answer's Sec-WebSocket-Accept checked
// against the key sent. Bytes after the answer's head stay in deckIn.
static int openDeck(int port) {
  deck = connectLoopback(port);
  if (deck < 0) return -1;
  unsigned char nonce[16];
  if (getrandom(nonce, sizeof nonce, 0) != (ssize_t)sizeof nonce) return -1;
  if (getrandom(&maskState, sizeof maskState, 0) != (ssize_t)sizeof maskState || maskState == 0)
    maskState = 0x9E3779B97F4A7C15u;
  char key[25];
  base64(nonce, sizeof nonce, key);

  char request[256];
  const int size = snprintf(request, sizeof request,
                            "GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                            "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n",
                            port, key);
  if (writeAll(deck, request, (size_t)size) != 0) return -1;

  const char* end;
  while (!(end = findText(deckIn.data, deckIn.size, "\r\n\r\n")))
    if (readMore(deck, &deckIn) <= 0) return -1;
  const size_t headSize = (size_t)(end - deckIn.data) + 4;
  if (deckIn.size < 13 || memcmp(deckIn.data, "HTTP/1.1 101 ", 13) != 0) return -1;

  char keyed[64];
  snprintf(keyed, sizeof keyed, "%s258EAFA5-E914-47DA-95CA-C5AB0DC85B11", key);
  unsigned char digest[20];
  floorSha1(keyed, strlen(keyed), digest);
  char expected[29];
  base64(digest, sizeof digest, expected);

  const char* accept;
  size_t acceptSize;
  const int accepted =
      headerValue(deckIn.data, end, "Sec-WebSocket-Accept:", &accept, &acceptSize) &&
      acceptSize == 28 && memcmp(accept, expected, 28) == 0;
  consume(&deckIn, headSize);
  return accepted ? 0 : -1;
}

// ---- HTTP toward the companion -----------------------------------------

static int companion = -1;
static struct bytes httpOut, httpIn;
static const char* answerBody;
static size_t answerBodySize;

static void dropCompanion(void) {
  if (companion >= 0) close(companion);
  companion = -1;
}

static int hasWord(const char* text, size_t size, const char* word) {
  const size_t wordSize = strlen(word);
  for (size_t i = 0; i + wordSize <= size; ++i)
    if (strncasecmp(text + i, word, wordSize) == 0) return 1;
  return 0;
}

// One answer on the kept connection: its status, with answerBody pointing
// into httpIn; -1 when the connection ended first. *started tells whether
// any of the answer came.
static int readAnswer(int* started) {
  httpIn.size = 0;
  const char* headEnd;
  for (;;) {
    headEnd = findText(httpIn.data, httpIn.size, "\r\n\r\n");
    if (headEnd) break;
    if (readMore(companion, &httpIn) <= 0) return -1;
    *started = 1;
  }
  const size_t headSize = (size_t)(headEnd - httpIn.data) + 4;
  if (httpIn.size < 12 || memcmp(httpIn.data, "HTTP/1.", 7) != 0) return -1;
  const int status = atoi(httpIn.data + 9);

  const char* value;
  size_t valueSize;
  const int sized = headerValue(httpIn.data, headEnd, "Content-Length:", &value, &valueSize);
  const size_t length = sized ? strtoul(value, NULL, 10) : 0;
  const int closing = headerValue(httpIn.data, headEnd, "Connection:", &value, &valueSize) &&
                      hasWord(value, valueSize, "close");
  if (sized) {
    while (httpIn.size < headSize + length)
      if (readMore(companion, &httpIn) <= 0) return -1;
  } else {
    ssize_t n;
    while ((n = readMore(companion, &httpIn)) > 0) {
    }
    if (n < 0) return -1;
  }
  answerBody = httpIn.data + headSize;
  answerBodySize = sized ? length : httpIn.size - headSize;
  if (closing || !sized) dropCompanion();
  return status;
}

// One request and its answer's status, or -1 when none came. A connection
// the companion closed while it was idle is opened again once; one that
// ends after its answer began is not, so that an action is never sent twice.
static int companionCall(const char* method, const char* path, const char* body) {
  httpOut.size = 0;
  appendText(&httpOut, method);
  appendText(&httpOut, " ");
  appendText(&httpOut, path);
  appendText(&httpOut, " HTTP/1.1\r\nHost: 127.0.0.1:17891\r\n");
  if (body) {
    char length[96];
    snprintf(length, sizeof length, "Content-Type: application/json\r\nContent-Length: %zu\r\n",
             strlen(body));
    appendText(&httpOut, length);
  }
  appendText(&httpOut, "\r\n");
  if (body) appendText(&httpOut, body);

  for (int attempt = 0; attempt < 2; ++attempt) {
    const int reused = companion >= 0;
    if (!reused) {
      companion = connectLoopback(companionPort);
      if (companion < 0) return -1;
      const struct timeval limit = {companionTimeoutMs / 1000, companionTimeoutMs % 1000 * 1000};
      setsockopt(companion, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(companion, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    int started = 0;
    const int status =
        writeAll(companion, httpOut.data, httpOut.size) == 0 ? readAnswer(&started) : -1;
    if (status >= 0) return status;
    dropCompanion();
    if (started || !reused) return -1;
  }
  return -1;
}

// ---- keys and what the plugin does with them ---------------------------

struct key {
  char context[128], action[64];
};
static struct key keys[maxKeys];
static int keyCount;

static int64_t refreshesWaiting[maxRefreshesWaiting];
static int refreshesFirst, refreshesCount;

// The request the catalogue makes for each action in its default settings
// (the floor reads no settings).
static const char* actionBody(const char* action) {
  static const char* const bodies[][2] = {
      {"connection", "{\"action\":\"cad.refresh\",\"source\":\"streamdeck\"}"},
      {"unit-status",
       "{\"action\":\"unit.status\",\"value\":\"available\",\"source\":\"streamdeck\"}"},
      {"unit-activity",
       "{\"action\":\"unit.activity\",\"value\":\"busy\",\"source\":\"streamdeck\"}"},
      {"assignment-progress",
       "{\"action\":\"assignment.progress\",\"value\":\"en_route\",\"source\":\"streamdeck\"}"},
      {"acknowledge", "{\"action\":\"assignment.acknowledge\",\"source\":\"streamdeck\"}"},
      {"current-call",
       "{\"action\":\"call.open\",\"target\":\"current-call\",\"source\":\"streamdeck\"}"},
      {"clear-call", "{\"action\":\"assignment.clear\",\"source\":\"streamdeck\"}"},
      {"emergency",
       "{\"action\":\"emergency.activate\",\"value\":\"emergency\",\"source\":\"streamdeck\"}"},
      {"open", "{\"action\":\"nav.open\",\"target\":\"mdt\",\"source\":\"streamdeck\"}"},
  };
  static const char prefix[] = "com.varek.cad.";
  if (strncmp(action, prefix, sizeof prefix - 1) != 0) return NULL;
  for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; ++i)
    if (strcmp(action + sizeof prefix - 1, bodies[i][0]) == 0) return bodies[i][1];
  return NULL;
}

// The text of "name":"..." in a JSON text, cut to fit; empty when absent.
static void stringField(const char* json, size_t size, const char* name, char* out,
                        size_t outSize) {
  char quoted[32];
  snprintf(quoted, sizeof quoted, "\"%s\":\"", name);
  out[0] = '\0';
  const char* at = findText(json, size, quoted);
  if (!at) return;
  at += strlen(quoted);
  size_t n = 0;
  while (at < json + size && *at != '"' && n + 1 < outSize) out[n++] = *at++;
  out[n] = '\0';
}

static int findKey(const char* context) {
  for (int i = 0; i < keyCount; ++i)
    if (strcmp(keys[i].context, context) == 0) return i;
  return -1;
}

// In the plugin's own layout: members sorted by name.
static void appendEvent(const char* context, const char* event, const char* payload) {
  char text[512];
  const int size =
      payload
          ? snprintf(text, sizeof text, "{\"context\":\"%s\",\"event\":\"%s\",\"payload\":%s}",
                     context, event, payload)
          : snprintf(text, sizeof text, "{\"context\":\"%s\",\"event\":\"%s\"}", context, event);
  appendFrame(&deckOut, 1, text, (size_t)size < sizeof text ? (size_t)size : sizeof text - 1);
}

static int refresh(void) {
  if (keyCount == 0) return 0;
  const int status = companionCall("GET", "/v1/state", NULL);
  char payload[96];
  if (status >= 200 && status < 300) {
    char callsign[13];
    stringField(answerBody, answerBodySize, "callsign", callsign, sizeof callsign);
    snprintf(payload, sizeof payload, "{\"target\":0,\"title\":\"VAREK\\n%s\"}",
             callsign[0] ? callsign : "ONLINE");
    for (int i = 0; i < keyCount; ++i) appendEvent(keys[i].context, "setTitle", payload);
  } else {
    // Only the connection keys can say something without a state.
    for (int i = 0; i < keyCount; ++i)
      if (strcmp(keys[i].action, "com.varek.cad.connection") == 0)
        appendEvent(keys[i].context, "setTitle",
                    "{\"target\":0,\"title\":\"COMPANION\\nOFFLINE\"}");
  }
  return deckOut.size ? flushDeck() : 0;
}

static void heartbeat(void) {
  (void)companionCall("POST", "/v1/streamdeck/heartbeat", heartbeatBody);
}

static int press(const char* context, const char* action) {
  // The plugin reads the state before every action; so does its floor.
  (void)companionCall("GET", "/v1/state", NULL);
  const char* body = actionBody(action);
  const int status = body ? companionCall("POST", "/v1/actions", body) : -1;
  appendEvent(context, status >= 200 && status < 300 ? "showOk" : "showAlert", NULL);
  if (refreshesCount < maxRefreshesWaiting) {
    refreshesWaiting[(refreshesFirst + refreshesCount) % maxRefreshesWaiting] =
        nowMs() + refreshAfterPressMs;
    ++refreshesCount;
  }
  return flushDeck();
}

// Keys that appear, or get new settings, together share one refresh, made
// once the messages at hand have all been read.
static int refreshWanted;

static int handleMessage(const char* text, size_t size) {
  char event[32], context[sizeof keys[0].context], action[sizeof keys[0].action];
  stringField(text, size, "event", event, sizeof event);
  stringField(text, size, "context", context, sizeof context);
  stringField(text, size, "action", action, sizeof action);
  if (strcmp(event, "keyDown") == 0) return press(context, action);
  if (strcmp(event, "willAppear") == 0) {
    int i = findKey(context);
    if (i < 0 && keyCount < maxKeys) i = keyCount++;
    if (i >= 0) {
      snprintf(keys[i].context, sizeof keys[i].context, "%s", context);
      snprintf(keys[i].action, sizeof keys[i].action, "%s", action);
    }
    refreshWanted = 1;
    return 0;
  }
  if (strcmp(event, "willDisappear") == 0) {
    const int i = findKey(context);
    if (i >= 0) keys[i] = keys[--keyCount];
    return 0;
  }
  if (strcmp(event, "didReceiveSettings") == 0) refreshWanted = 1;
  return 0;
}

// ---- the loop ------------------------------------------------------------

enum { keepGoing = -1 };

static int handleFramesAtHand(void);

// Every complete frame in deckIn, then the refresh they asked for:
// keepGoing, or the exit status.
static int handleFrames(void) {
  const int status = handleFramesAtHand();
  if (status != keepGoing || !refreshWanted) return status;
  refreshWanted = 0;
  return refresh() == 0 ? keepGoing : 1;
}

static int handleFramesAtHand(void) {
  for (;;) {
    const unsigned char* p = (const unsigned char*)deckIn.data;
    if (deckIn.size < 2) return keepGoing;
    const int final = p[0] & 0x80, opcode = p[0] & 0x0f;
    if (p[1] & 0x80) return 1;  // the host never masks
    uint64_t size = p[1] & 0x7f;
    size_t head = 2;
    if (size == 126) {
      if (deckIn.size < 4) return keepGoing;
      size = (uint64_t)p[2] << 8 | p[3];
      head = 4;
    } else if (size == 127) {
      if (deckIn.size < 10) return keepGoing;
      size = 0;
      for (int i = 0; i < 8; ++i) size = size << 8 | p[2 + i];
      head = 10;
    }
    if (size > readLimit) return 1;
    if (deckIn.size < head + size) return keepGoing;
    const char* payload = deckIn.data + head;

    if (opcode == 0x8) {
      // The answer repeats the host's status code.
      appendFrame(&deckOut, 0x8, payload, size >= 2 ? 2 : 0);
      flushDeck();
      return 0;
    }
    if (opcode == 0x9) {
      appendFrame(&deckOut, 0xA, payload, size);
      if (flushDeck() != 0) return 1;
    } else if (opcode <= 0x2) {
      append(&message, payload, size);
      if (final) {
        if (handleMessage(message.data, message.size) != 0) return 1;
        message.size = 0;
      }
    }
    consume(&deckIn, head + size);
  }
}

static int64_t nextOnGrid(int64_t start, int64_t now, int64_t period) {
  return start + ((now - start) / period + 1) * period;
}

static int run(int port, const char* uuid, const char* event) {
  if (openDeck(port) != 0) return 3;
  char registration[512];
  snprintf(registration, sizeof registration, "{\"event\":\"%s\",\"uuid\":\"%s\"}", event, uuid);
  if (sendText(registration) != 0) return 3;
  heartbeat();
  // The host may have spoken right behind its handshake answer.
  const int early = handleFrames();
  if (early != keepGoing) return early;

  const int64_t start = nowMs();
  int64_t nextRefresh = start + refreshPeriodMs, nextHeartbeat = start + heartbeatPeriodMs;
  for (;;) {
    int64_t now = nowMs();
    if (refreshesCount > 0 && now >= refreshesWaiting[refreshesFirst]) {
      refreshesFirst = (refreshesFirst + 1) % maxRefreshesWaiting;
      --refreshesCount;
      if (refresh() != 0) return 1;
      continue;
    }
    if (now >= nextRefresh) {
      if (refresh() != 0) return 1;
      nextRefresh = nextOnGrid(start, nowMs(), refreshPeriodMs);
      continue;
    }
    if (now >= nextHeartbeat) {
      heartbeat();
      nextHeartbeat = nextOnGrid(start, nowMs(), heartbeatPeriodMs);
      continue;
    }

    int64_t due = nextRefresh < nextHeartbeat ? nextRefresh : nextHeartbeat;
    if (refreshesCount > 0 && refreshesWaiting[refreshesFirst] < due)
      due = refreshesWaiting[refreshesFirst];
    struct pollfd host = {.fd = deck, .events = POLLIN};
    if (poll(&host, 1, (int)(due - now)) <= 0) continue;
    const ssize_t got = readMore(deck, &deckIn);
    if (got == 0) return 0;
    if (got < 0) return 1;
    const int status = handleFrames();
    if (status != keepGoing) return status;
  }
}

int main(int argc, char** argv) {
  int port = 0;
  const char *uuid = NULL, *event = NULL;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "-port") == 0) port = atoi(argv[i + 1]);
    if (strcmp(argv[i], "-pluginUUID") == 0) uuid = argv[i + 1];
    if (strcmp(argv[i], "-registerEvent") == 0) event = argv[i + 1];
  }
  if (port <= 0 || port > 65535 || !uuid || !event) {
    fputs("usage: floor_plugin -port P -pluginUUID U -registerEvent E\n", stderr);
    return 2;
  }
  return run(port, uuid, event);
}

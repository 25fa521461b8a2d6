// The companion served by Node's own http module, with the idle timeout
// of its kept-alive connections set by the test: the state document from a
// file for every GET of /v1/state, 200 and an empty object for every POST.
// Each request is written on standard output as it arrives, as
// "<seconds since 1970, to the millisecond> <method> <path>".
// Given several timeouts, it takes each in turn for SWITCH_S seconds, so
// that one of them meets a client's reuse of a connection whatever the
// machine's own timing.
// Usage: node node_companion.mjs PORT KEEP_ALIVE_MS[,KEEP_ALIVE_MS...] SWITCH_S STATE_FILE
import { readFileSync } from "node:fs";
import { createServer } from "node:http";

const [port, keepAliveList, switchSeconds, stateFile] = process.argv.slice(2);
const state = readFileSync(stateFile);

const server = createServer((request, response) => {
  const line = `${(Date.now() / 1000).toFixed(3)} ${request.method} ${request.url}\n`;
  process.stdout.write(line);
  // The body is read to its end before the answer, as a real companion
  // reads the action it is asked for.
  request.resume();
  request.on("end", () => {
    const isState = request.method === "GET" && request.url === "/v1/state";
    const body = isState ? state : Buffer.from("{}");
    response.writeHead(200, { "Content-Type": "application/json", "Content-Length": body.length });
    response.end(body);
  });
});
// Node keeps an idle connection open for this long and one second more;
// it reads the value again at the end of each answer.
const keepAlives = keepAliveList.split(",").map(Number);
let turn = 0;
server.keepAliveTimeout = keepAlives[0];
setInterval(() => {
  turn = (turn + 1) % keepAlives.length;
  server.keepAliveTimeout = keepAlives[turn];
}, Number(switchSeconds) * 1000);
server.listen(Number(port), "127.0.0.1", () => process.stdout.write("listening\n"));
process.on("SIGTERM", () => process.exit(0));

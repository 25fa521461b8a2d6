// Stands in for the Stream Deck application: accepts the inspector's
// WebSocket, records everything it sends, and can send it events.
import { WebSocketServer } from './test_tools.mjs';

// Long enough for a loaded two-core machine; reaching it means the message
// never came, not that it came slowly.
const DEADLINE_MS = 15000;

export async function startFakeHost() {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  });

  const messages = [];
  const waiters = new Set();
  let client = null;
  let closed = false;

  const wake = () => {
    for (const waiter of waiters) waiter();
  };

  server.on('connection', (socket) => {
    client = socket;
    socket.on('message', (data) => {
      const text = data.toString();
      let parsed;
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = { unparsable: text };
      }
      messages.push(parsed);
      wake();
    });
    socket.on('close', () => {
      closed = true;
      wake();
    });
  });

  function until(condition, what) {
    if (condition()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        waiters.delete(check);
        reject(new Error(`fake host: ${what} did not happen within ${DEADLINE_MS} ms; received ${JSON.stringify(messages)}`));
      }, DEADLINE_MS);
      function check() {
        if (!condition()) return;
        clearTimeout(timer);
        waiters.delete(check);
        resolve();
      }
      waiters.add(check);
    });
  }

  return {
    port: server.address().port,
    messages,
    // The message at `index` (0 is the registration), once it has arrived.
    async message(index) {
      await until(() => messages.length > index, `message #${index}`);
      return messages[index];
    },
    // Resolves once the page has closed its socket; everything it sent
    // before closing has arrived by then.
    disconnected: () => until(() => closed, 'the page closing its socket'),
    async send(message) {
      await until(() => client !== null, 'the page connecting');
      client.send(typeof message === 'string' ? message : JSON.stringify(message));
    },
    close: () => new Promise((resolve) => {
      for (const socket of server.clients) socket.terminate();
      server.close(() => resolve());
    }),
  };
}

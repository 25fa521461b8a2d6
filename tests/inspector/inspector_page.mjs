// Opens the inspector page in headless Chromium and connects it to a fake
// host the way Stream Deck does.
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium, CHROMIUM_PATH } from './test_tools.mjs';
import { startFakeHost } from './fake_host.mjs';

const PAGE_URL = pathToFileURL(
  fileURLToPath(new URL('../../bundle/inspector/index.html', import.meta.url))).href;

export const INSPECTOR_UUID = 'PI-5E1F0C2A-7B1D-4C0E-9D55-0123456789AB';
export const KEY_CONTEXT = 'key-context-3f2a';
export const REGISTER_EVENT = 'registerPropertyInspector';

// One browser and one context serve every page of a run: starting them is
// the slow part, and the page keeps no state between loads.
export async function launchBrowser(viewport = { width: 360, height: 240 }) {
  const browser = await chromium.launch({
    executablePath: CHROMIUM_PATH,
    // Without the networking switches Chromium's own connections are
    // refused on an offline machine and the launch stalls.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport });
  return { context, close: () => browser.close() };
}

export function actionInfo(action, settings) {
  return JSON.stringify({
    action,
    context: KEY_CONTEXT,
    device: 'device-9c1e',
    payload: { settings, coordinates: { column: 0, row: 0 } },
  });
}

const INFO = JSON.stringify({
  application: { font: 'system-ui', language: 'en', platform: 'mac', platformVersion: '14.0', version: '6.8.0' },
  plugin: { uuid: 'com.varek.cad', version: '0.1.2' },
  devicePixelRatio: 2,
  devices: [{ id: 'device-9c1e', name: 'Stream Deck', size: { columns: 5, rows: 3 }, type: 0 }],
});

// Opens a fresh page connected to its own fake host. `actionInfoText` is
// passed verbatim, so a test can hand the page malformed details.
// Page errors and requests leaving the machine are collected for the test.
export async function openInspector(browser, actionInfoText) {
  const host = await startFakeHost();
  const page = await browser.context.newPage();
  const pageErrors = [];
  const remoteRequests = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  page.on('request', (request) => {
    if (!request.url().startsWith('file:')) remoteRequests.push(request.url());
  });
  await page.goto(PAGE_URL);
  await page.evaluate(
    ([port, uuid, registerEvent, info, details]) =>
      window.connectElgatoStreamDeckSocket(port, uuid, registerEvent, info, details),
    [String(host.port), INSPECTOR_UUID, REGISTER_EVENT, INFO, actionInfoText]);
  return {
    page,
    host,
    pageErrors,
    remoteRequests,
    async close() {
      await page.close();
      await host.close();
    },
  };
}

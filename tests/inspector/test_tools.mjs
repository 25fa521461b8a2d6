// The browser driver and WebSocket server come from the project's pinned npm
// packages; without them the test cannot run at all, so it says how to fix it.
import { existsSync } from 'node:fs';

async function load(name) {
  try {
    return await import(name);
  } catch (error) {
    console.error(`inspector test: cannot load the npm package "${name}" (${error.code ?? error.message}).`);
    console.error('Install the pinned npm packages with tools/setup (it runs "npm ci" in the repository).');
    process.exit(1);
  }
}

export const CHROMIUM_PATH = process.env.VAREK_CHROMIUM ?? '/usr/bin/chromium';
if (!existsSync(CHROMIUM_PATH)) {
  console.error(`inspector test: no Chromium at ${CHROMIUM_PATH}; tools/setup installs it.`);
  process.exit(1);
}

export const { chromium } = await load('playwright-core');
export const { WebSocketServer } = await load('ws');

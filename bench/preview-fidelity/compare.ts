// Page side of the fidelity check, run inside chromium: the pixels each
// picture draws, cropped to their drawn area, scaled to one size and
// compared as intersection over union, or with their colours as the share
// of drawn pixels whose colours agree. Bundled as the page script; exposed
// as window.fidelityIou and window.fidelityColours.

export interface PictureSpec {
  /** A PNG or SVG as a data URL. */
  url: string;
  /** Size to draw it at (an SVG is rasterised at this size); default the picture's own. */
  width?: number;
  height?: number;
  /** Colour the drawn pixels are told apart from, composited under the picture. */
  background: [number, number, number];
  /** With a second picture of the same size: only pixels that differ from it count. */
  baselineUrl?: string;
  /** Pixels enclosed by drawn ones count as drawn (the drill holes of pads). */
  fillHoles?: boolean;
}

const THRESHOLD = 40;
/** Colours agree when they differ by at most this much (sum over R, G, B). */
const COLOUR_TOLERANCE = 60;

async function load(url: string): Promise<HTMLImageElement> {
  const img = new Image();
  img.src = url;
  await img.decode();
  return img;
}

async function pixelsOf(img: HTMLImageElement, width: number, height: number, background: [number, number, number]) {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d")!;
  ctx.fillStyle = `rgb(${background.join(",")})`;
  ctx.fillRect(0, 0, width, height);
  ctx.drawImage(img, 0, 0, width, height);
  return ctx.getImageData(0, 0, width, height).data;
}

const differs = (a: Uint8ClampedArray, i: number, b: ArrayLike<number>, j: number, threshold = THRESHOLD) =>
  Math.abs(a[i] - b[j]) + Math.abs(a[i + 1] - b[j + 1]) + Math.abs(a[i + 2] - b[j + 2]) > threshold;

/** Marks as drawn every undrawn pixel that the picture's border cannot reach through undrawn pixels. */
function fillEnclosed(mask: ImageData): void {
  const { width, height, data } = mask;
  const outside = new Uint8Array(width * height);
  const stack: number[] = [];
  const visit = (p: number) => {
    if (!outside[p] && data[p * 4] === 0) {
      outside[p] = 1;
      stack.push(p);
    }
  };
  for (let x = 0; x < width; x++) visit(x), visit((height - 1) * width + x);
  for (let y = 0; y < height; y++) visit(y * width), visit(y * width + width - 1);
  while (stack.length) {
    const p = stack.pop()!;
    const x = p % width;
    if (x > 0) visit(p - 1);
    if (x < width - 1) visit(p + 1);
    if (p >= width) visit(p - width);
    if (p < (height - 1) * width) visit(p + width);
  }
  for (let p = 0; p < outside.length; p++) {
    if (!outside[p]) data[p * 4] = data[p * 4 + 1] = data[p * 4 + 2] = 255;
  }
}

/** A picture's drawn box: its first and last drawn columns and rows. */
interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The box around the pixels `drawn` picks (by their offset in RGBA data), or null when none is. */
function drawnBox(width: number, height: number, drawn: (i: number) => boolean): Box | null {
  let x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (!drawn((y * width + x) * 4)) continue;
      x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    }
  }
  return x1 < 0 ? null : { x0, y0, x1, y1 };
}

/** `image` cropped to `box` and scaled to size × size, as RGBA data. */
function cropScaled(image: ImageData, { x0, y0, x1, y1 }: Box, size: number): Uint8ClampedArray {
  const full = new OffscreenCanvas(image.width, image.height);
  full.getContext("2d")!.putImageData(image, 0, 0);
  const scaled = new OffscreenCanvas(size, size);
  const ctx = scaled.getContext("2d")!;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(full, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 0, 0, size, size);
  return ctx.getImageData(0, 0, size, size).data;
}

/** The drawn pixels, cropped to their box and scaled to size × size (null when nothing is drawn). */
async function maskOf(spec: PictureSpec, size: number): Promise<Uint8Array | null> {
  const img = await load(spec.url);
  const width = spec.width ?? img.naturalWidth;
  const height = spec.height ?? img.naturalHeight;
  const { background } = spec;
  const data = await pixelsOf(img, width, height, background);
  const base = spec.baselineUrl ? await pixelsOf(await load(spec.baselineUrl), width, height, background) : undefined;
  const mask = new ImageData(width, height);
  for (let i = 0; i < mask.data.length; i += 4) {
    if (base ? differs(data, i, base, i) : differs(data, i, background, 0)) {
      mask.data[i] = mask.data[i + 1] = mask.data[i + 2] = 255;
    }
    mask.data[i + 3] = 255;
  }
  // The box of the drawn pixels themselves: what fillEnclosed adds lies inside it.
  const box = drawnBox(width, height, (i) => mask.data[i] === 255);
  if (spec.fillHoles) fillEnclosed(mask);
  if (!box) return null;
  const px = cropScaled(mask, box, size);
  const out = new Uint8Array(size * size);
  for (let i = 0; i < out.length; i++) out[i] = px[i * 4] >= 128 ? 1 : 0;
  return out;
}

/** The two masks as one picture: both white, only the first red, only the second blue. */
function overlay(ma: Uint8Array, mb: Uint8Array, size: number): string {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = size;
  const ctx = canvas.getContext("2d")!;
  const img = ctx.createImageData(size, size);
  for (let i = 0; i < ma.length; i++) {
    img.data[i * 4] = ma[i] ? 255 : 0;
    img.data[i * 4 + 1] = ma[i] && mb[i] ? 255 : 0;
    img.data[i * 4 + 2] = mb[i] ? 255 : 0;
    img.data[i * 4 + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
  return canvas.toDataURL("image/png");
}

/**
 * Intersection over union of the two pictures' drawn pixels (-1 when one
 * draws nothing), with the overlay of the two masks as a PNG data URL.
 */
export async function iou(a: PictureSpec, b: PictureSpec, size: number): Promise<{ iou: number; overlay: string }> {
  const [ma, mb] = await Promise.all([maskOf(a, size), maskOf(b, size)]);
  if (!ma || !mb) return { iou: -1, overlay: "" };
  let both = 0, either = 0;
  for (let i = 0; i < ma.length; i++) {
    both += ma[i] & mb[i];
    either += ma[i] | mb[i];
  }
  return { iou: either === 0 ? 1 : both / either, overlay: overlay(ma, mb, size) };
}

/** The picture over its background, cropped to its drawn box and scaled to size × size (null when nothing is drawn). */
async function croppedColours(spec: PictureSpec, size: number): Promise<Uint8ClampedArray | null> {
  const img = await load(spec.url);
  const width = spec.width ?? img.naturalWidth;
  const height = spec.height ?? img.naturalHeight;
  const data = await pixelsOf(img, width, height, spec.background);
  const box = drawnBox(width, height, (i) => differs(data, i, spec.background, 0));
  return box && cropScaled(new ImageData(data, width, height), box, size);
}

/** True when p lies on an edge of the picture: a pixel next to it has another colour. */
function onEdge(data: Uint8ClampedArray, p: number, size: number): boolean {
  const [x, y] = [p % size, Math.floor(p / size)];
  for (let dy = -1; dy <= 1; dy++) {
    for (let dx = -1; dx <= 1; dx++) {
      const [nx, ny] = [x + dx, y + dy];
      if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
      if (differs(data, p * 4, data, (ny * size + nx) * 4, COLOUR_TOLERANCE)) return true;
    }
  }
  return false;
}

/**
 * The share of pixels drawn in either picture whose colours agree, both
 * pictures over the same background, cropped and scaled alike (-1 when one
 * draws nothing). Pixels on an edge in either picture do not count: there
 * the two renderers' smoothing differs however well the shapes agree. With
 * the overlay (white agreeing, red disagreeing) as a PNG data URL. Unlike
 * the masks this sees which layer lies on top.
 */
export async function colourAgreement(
  a: PictureSpec,
  b: PictureSpec,
  size: number,
): Promise<{ agreement: number; overlay: string }> {
  const [ca, cb] = await Promise.all([croppedColours(a, size), croppedColours(b, size)]);
  if (!ca || !cb) return { agreement: -1, overlay: "" };
  const countedMask = new Uint8Array(size * size);
  const agreeMask = new Uint8Array(size * size);
  let counted = 0, agree = 0;
  for (let p = 0; p < size * size; p++) {
    const i = p * 4;
    if (!differs(ca, i, a.background, 0) && !differs(cb, i, b.background, 0)) continue;
    if (onEdge(ca, p, size) || onEdge(cb, p, size)) continue;
    counted++;
    countedMask[p] = 1;
    if (!differs(ca, i, cb, i, COLOUR_TOLERANCE)) {
      agree++;
      agreeMask[p] = 1;
    }
  }
  return { agreement: counted === 0 ? 1 : agree / counted, overlay: overlay(countedMask, agreeMask, size) };
}

const page = window as unknown as { fidelityIou: typeof iou; fidelityColours: typeof colourAgreement };
page.fidelityIou = iou;
page.fidelityColours = colourAgreement;

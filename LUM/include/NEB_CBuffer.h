// A byte buffer with a length that always owns its bytes (C heap) and frees them.
#pragma once

class NEB_CBuffer {
public:
  NEB_CBuffer();
  // copy true: keeps a heap copy of the bytes; copy false: adopts the block, which must
  // come from malloc.
  NEB_CBuffer(unsigned char *data, unsigned int length, bool copy);
  NEB_CBuffer(const NEB_CBuffer &other);
  NEB_CBuffer &operator=(const NEB_CBuffer &other);
  virtual ~NEB_CBuffer();

  bool operator==(const NEB_CBuffer &other) const;

  void setData(unsigned char *data, unsigned int length, bool copy);
  unsigned char *getData() const { return m_pucData; }
  unsigned int getLength() const { return m_uLength; }

private:
  unsigned char *m_pucData = nullptr;
  unsigned int m_uLength = 0;
};
